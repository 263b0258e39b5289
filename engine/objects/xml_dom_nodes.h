// The DOM node, list and map methods: each reads the Xerces object in its own field, calls the DOM
// operation of its name and converts the result (nodes, lists and maps become new objects).
#pragma once

namespace tl {

// A declaration is enough here, since the routines take the call frame by reference.
class c_arg;

// Defined in xml_keywords.cpp, so the routine table can use it before the XML side is loaded. It
// holds one keyword, deep, and a null pointer ends the list.
extern const char* const kw_dom_clonenode[];

// The routines share one signature so that the routine_impl table in xml_module.cpp can hold them;
// arguments and result both travel in arg. In the DOM a created node belongs to its document but
// has no parent until it is inserted.
void sf_vozedidazovaruveruz_createattribute(c_arg& arg);
void sf_vozedidazovaruveruz_createcdatasection(c_arg& arg);
void sf_vozedidazovaruveruz_createcomment(c_arg& arg);
void sf_vozedidazovaruveruz_createdocumentfragment(c_arg& arg);
void sf_vozedidazovaruveruz_createelement(c_arg& arg);
void sf_vozedidazovaruveruz_createentityreference(c_arg& arg);
void sf_vozedidazovaruveruz_createprocessinginstruction(c_arg& arg);
void sf_vozedidazovaruveruz_createtextnode(c_arg& arg);
void sf_vozedidazovaruveruz_getdoctype(c_arg& arg);
void sf_vozedidazovaruveruz_getdocumentelement(c_arg& arg);
// A DOM list of this kind is live: changing the tree while looping over it shifts later indexes.
void sf_vozedidazovaruveruz_getelementsbytagname(c_arg& arg);
void sf_vozedidazovaruveruztype_getentities(c_arg& arg);
void sf_vozedidazovaruveruztype_getname(c_arg& arg);
void sf_vozedidazovaruveruztype_getnotations(c_arg& arg);
void sf_vuvxmldomattr_getname(c_arg& arg);
void sf_vuvxmldomattr_getspecified(c_arg& arg);
void sf_vuvxmldomattr_getvalue(c_arg& arg);
void sf_vuvxmldomcharacterdata_getdata(c_arg& arg);
void sf_vuvxmldomcharacterdata_getlength(c_arg& arg);
// The DOM counts offsets and lengths in UTF-16 units, not in the bytes of the engine's UTF-8 text:
// U+1F600 takes four bytes there but counts as two units here.
void sf_vuvxmldomcharacterdata_substringdata(c_arg& arg);
void sf_vuvxmldomelement_getattribute(c_arg& arg);
void sf_vuvxmldomelement_getattributenode(c_arg& arg);
void sf_vuvxmldomelement_getelementsbytagname(c_arg& arg);
void sf_vuvxmldomelement_gettagname(c_arg& arg);
void sf_vuvxmldomelement_removeattributenode(c_arg& arg);
void sf_vuvxmldomelement_setattributenode(c_arg& arg);
void sf_vuvxmldomentity_getnotationname(c_arg& arg);
void sf_vuvxmldomentity_getpublicid(c_arg& arg);
void sf_vuvxmldomentity_getsystemid(c_arg& arg);
void sf_vuvxmldomnamednodemap_getlength(c_arg& arg);
void sf_vuvxmldomnamednodemap_getnameditem(c_arg& arg);
// DOM indexes start at 0, so the last entry is at length minus 1; an index past it gives a null
// node, not an error.
void sf_vuvxmldomnamednodemap_item(c_arg& arg);
void sf_vuvxmldomnamednodemap_removenameditem(c_arg& arg);
void sf_vuvxmldomnamednodemap_setnameditem(c_arg& arg);
// A node that already has a parent is moved by the DOM, not copied: it leaves its old place first.
void sf_vuvxmldomnode_appendchild(c_arg& arg);
void sf_vuvxmldomnode_clonenode(c_arg& arg);
void sf_vuvxmldomnode_getattributes(c_arg& arg);
void sf_vuvxmldomnode_getchildnodes(c_arg& arg);
void sf_vuvxmldomnode_getfirstchild(c_arg& arg);
void sf_vuvxmldomnode_getlastchild(c_arg& arg);
void sf_vuvxmldomnode_getnextsibling(c_arg& arg);
void sf_vuvxmldomnode_getnodename(c_arg& arg);
void sf_vuvxmldomnode_getnodetype(c_arg& arg);
void sf_vuvxmldomnode_getnodevalue(c_arg& arg);
void sf_vuvxmldomnode_getownerdocument(c_arg& arg);
void sf_vuvxmldomnode_getparentnode(c_arg& arg);
void sf_vuvxmldomnode_getprevioussibling(c_arg& arg);
void sf_vuvxmldomnode_haschildnodes(c_arg& arg);
// With a null reference child the DOM operation appends at the end.
void sf_vuvxmldomnode_insertbefore(c_arg& arg);
void sf_vuvxmldomnode_removechild(c_arg& arg);
void sf_vuvxmldomnode_replacechild(c_arg& arg);
void sf_vuvxmldomnodelist_getlength(c_arg& arg);
void sf_vuvxmldomnodelist_item(c_arg& arg);
void sf_vuvxmldomnotation_getpublicid(c_arg& arg);
void sf_vuvxmldomnotation_getsystemid(c_arg& arg);
void sf_vuvxmldomprocessinginstruction_getdata(c_arg& arg);
void sf_vuvxmldomprocessinginstruction_gettarget(c_arg& arg);
void sf_vuvxmldomtext_isignorablewhitespace(c_arg& arg);
// The DOM keeps the text before the offset in this node and returns the rest as a new sibling
// right after it.
void sf_vuvxmldomtext_splittext(c_arg& arg);
void sp_vuvxmldomattr_setvalue(c_arg& arg);
void sp_vuvxmldomcharacterdata_appenddata(c_arg& arg);
void sp_vuvxmldomcharacterdata_deletedata(c_arg& arg);
void sp_vuvxmldomcharacterdata_insertdata(c_arg& arg);
void sp_vuvxmldomcharacterdata_replacedata(c_arg& arg);
void sp_vuvxmldomcharacterdata_setdata(c_arg& arg);
void sp_vuvxmldomelement_removeattribute(c_arg& arg);
void sp_vuvxmldomelement_setattribute(c_arg& arg);
void sp_vuvxmldomnode_setnodevalue(c_arg& arg);
void sp_vuvxmldomprocessinginstruction_setdata(c_arg& arg);

}  // namespace tl
