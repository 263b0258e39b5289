/*
 * Exposes the methods of Xerces nodes, lists and maps as routines on DOM objects. Each routine
 * fetches its own native pointer from a field of args[0], converts the remaining arguments, calls
 * one Xerces method and turns the outcome into a number, a string or a new wrapped object. The
 * small helpers do the conversions, and the TL_DOM macro generates the routine around them,
 * running the body inside dom_method so that Xerces exceptions become errors. Returned nodes,
 * lists and maps share the holder of the object they came from, which keeps the document alive for
 * them.
 */
#include "objects/xml_dom_nodes.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "objects/heap.h"
#include "objects/xml_dom_holder.h"
#include "objects/xml_platform.h"

namespace tl {

XERCES_CPP_NAMESPACE_USE
using routine_args::follow;


namespace {

// Fetches the native pointer of the object the method was called on. T has to be the very
// interface stored under tag by fill_interfaces or dom_object_make: the cast from an untyped
// address adjusts nothing, so pairing DOMElement with "__NODE__" could yield a wrong address.
template <class T>
T* own(c_arg& arg, const char* tag) {
    return static_cast<T*>(dom_field_checked(follow(arg.args[0]), tag, 1));
}

// Gives the holder that new result objects must share. No count is taken here; that happens when
// the result object is made. A field of 0 raises E_NULLOBJ for argument 1.
c_vuv_dom* holder_of(c_arg& arg) { return static_cast<c_vuv_dom*>(dom_field_checked(follow(arg.args[0]), "__DOM__", 1)); }

// Converts argument slot i to Xerces text; errors count arguments from 1, so slot 1 is reported as
// argument 2. The bodies below use c_str() of the returned temporary directly in the Xerces call,
// which works because the temporary lives until the end of that full expression. Storing the
// pointer for later use would leave it dangling.
xml_text text_arg(c_arg& arg, int32_t i) {
    const c_string<32>* s = string_arg(follow(arg.args[i]), i + 1);
    return s ? xml_transcode_to_xerces(s->text(), s->length()) : xml_text();
}

// Converts an offset, count or index. A negative value becomes the largest XMLSize_t: ITEM with -1
// asks for an index beyond the list, Xerces finds no node, and the result is a null reference
// rather than an error.
XMLSize_t count_arg(c_arg& arg, int32_t i) {
    const int32_t v = to_i4_strict(follow(arg.args[i]), i + 1);
    // A negative offset or count is past every end: the DOM's range error.
    return v < 0 ? XMLSize_t(-1) : XMLSize_t(v);
}

// Fetches a node passed as an argument, with E_NULLOBJ if its field is 0. As in own, T and tag
// belong together: methods that take an attribute ask for DOMAttr with "__ATTR__". An object whose
// class has no such field is refused with E_INTERN before Xerces is called.
template <class T = DOMNode>
T* node_arg(c_arg& arg, int32_t i, const char* tag = "__NODE__") {
    return static_cast<T*>(dom_field_checked(follow(arg.args[i]), tag, i + 1));
}

// The DOM forbids a node among its own descendants; Xerces checks only the ancestors above the
// parent, so a node appended to itself would leave a cycle.
DOMNode* outside(DOMNode* parent, DOMNode* child) {
    // The walk starts at the parent itself, so appending a node to itself is caught at the first
    // step. If A contains B and B contains C, adding A under C visits C, B and then A, where it
    // matches. A child from elsewhere is never met, and the loop ends above the root.
    for (DOMNode* a = parent; a; a = a->getParentNode())
        if (a == child) raise_error_text(E_INTERN, "attempt is made to insert a node where it is not permitted");
    // Handing the child back lets the check sit inside the argument list of the Xerces call, so it
    // is done before the tree changes.
    return child;
}

// The text may be null, as the node value of an element is; xml_string_cell is given it unchanged.
void give_text(c_arg& arg, const XMLCh* text) { xml_string_cell(text, *arg.result); }
// Wraps a node for the caller under the same holder, with a count of its own. For no node, such as
// the next sibling of a last child, the result is a null reference. The Xerces call has already
// run by the time the holder is looked up, since its result is passed in as an argument.
void give_node(c_arg& arg, DOMNode* node) { dom_node_wrap(*arg.machine, holder_of(arg), node, *arg.result); }
// A DOM node list is live: the object stores the list's address and copies no nodes, so later
// changes to the tree show in GETLENGTH and ITEM.
void give_list(c_arg& arg, DOMNodeList* list) {
    dom_object_make(*arg.machine, holder_of(arg), "VUVXMLDOMNODELIST", "__LIST__", list, *arg.result);
}
// Only elements have an attribute map, so GETATTRIBUTES on a text or comment passes null here and
// returns a null reference.
void give_map(c_arg& arg, DOMNamedNodeMap* map) {
    dom_object_make(*arg.machine, holder_of(arg), "VUVXMLDOMNAMEDNODEMAP", "__NMAP__", map, *arg.result);
}

}  // namespace

// One method: its routine name, the type and field of its own object, and the body (`self`).
#define TL_DOM(fn, label, T, tag, body)                                                                     \
    void fn(c_arg& arg) {                                                                                 \
        dom_method(arg, label, [&] {                                                                      \
            T* self = own<T>(arg, tag);                                                                   \
            body;                                                                                         \
        });                                                                                               \
    }

// ---- nodes ----
#define TL_NODE(fn, method, body) TL_DOM(fn, "SF_VUVXMLDOMNODE::" method, DOMNode, "__NODE__", body)
// In this and the following routines args[0] is the object and args[1] onwards are the method's
// arguments. outside() guards only the node being put in, not the reference node of INSERTBEFORE
// or the replaced node of REPLACECHILD. A removed or replaced node still belongs to its document,
// so it can be wrapped and returned like any other. CLONENODE copies the subtree only if its first
// keyword is defined and nonzero. SPLITTEXT names its result class itself, so the new node becomes
// a VUVXMLDOMTEXT object even when a CDATA section was split.
TL_NODE(sf_vuvxmldomnode_appendchild, "APPENDCHILD", give_node(arg, self->appendChild(outside(self, node_arg(arg, 1)))))
TL_NODE(sf_vuvxmldomnode_clonenode, "CLONENODE",
        give_node(arg, self->cloneNode(arg.keywords && arg.keywords[0] && follow(arg.keywords[0]).is_defined() &&
                                       to_f8(follow(arg.keywords[0]), 0) != 0)))
TL_NODE(sf_vuvxmldomnode_getattributes, "GETATTRIBUTES", give_map(arg, self->getAttributes()))
TL_NODE(sf_vuvxmldomnode_getchildnodes, "GETCHILDNODES", give_list(arg, self->getChildNodes()))
TL_NODE(sf_vuvxmldomnode_getfirstchild, "GETFIRSTCHILD", give_node(arg, self->getFirstChild()))
TL_NODE(sf_vuvxmldomnode_getlastchild, "GETLASTCHILD", give_node(arg, self->getLastChild()))
TL_NODE(sf_vuvxmldomnode_getnextsibling, "GETNEXTSIBLING", give_node(arg, self->getNextSibling()))
TL_NODE(sf_vuvxmldomnode_getprevioussibling, "GETPREVIOUSSIBLING", give_node(arg, self->getPreviousSibling()))
TL_NODE(sf_vuvxmldomnode_getparentnode, "GETPARENTNODE", give_node(arg, self->getParentNode()))
TL_NODE(sf_vuvxmldomnode_getownerdocument, "GETOWNERDOCUMENT", give_node(arg, self->getOwnerDocument()))
TL_NODE(sf_vuvxmldomnode_getnodename, "GETNODENAME", give_text(arg, self->getNodeName()))
TL_NODE(sf_vuvxmldomnode_getnodevalue, "GETNODEVALUE", give_text(arg, self->getNodeValue()))
TL_NODE(sf_vuvxmldomnode_getnodetype, "GETNODETYPE", arg.result->set_long(int32_t(self->getNodeType())))
TL_NODE(sf_vuvxmldomnode_haschildnodes, "HASCHILDNODES", arg.result->set_int(self->hasChildNodes() ? 1 : 0))
TL_NODE(sf_vuvxmldomnode_insertbefore, "INSERTBEFORE",
        give_node(arg, self->insertBefore(outside(self, node_arg(arg, 1)), node_arg(arg, 2))))
TL_NODE(sf_vuvxmldomnode_removechild, "REMOVECHILD", give_node(arg, self->removeChild(node_arg(arg, 1))))
TL_NODE(sf_vuvxmldomnode_replacechild, "REPLACECHILD",
        give_node(arg, self->replaceChild(outside(self, node_arg(arg, 1)), node_arg(arg, 2))))
TL_DOM(sp_vuvxmldomnode_setnodevalue, "SP_VUVXMLDOMNODE::SETNODEVALUE", DOMNode, "__NODE__",
       self->setNodeValue(text_arg(arg, 1).c_str()))
#undef TL_NODE

// ---- attributes ----
#define TL_ATTR(fn, method, body) TL_DOM(fn, "SF_VUVXMLDOMATTR::" method, DOMAttr, "__ATTR__", body)
TL_ATTR(sf_vuvxmldomattr_getname, "GETNAME", give_text(arg, self->getName()))
TL_ATTR(sf_vuvxmldomattr_getvalue, "GETVALUE", give_text(arg, self->getValue()))
TL_ATTR(sf_vuvxmldomattr_getspecified, "GETSPECIFIED", arg.result->set_long(self->getSpecified() ? 1 : 0))
TL_DOM(sp_vuvxmldomattr_setvalue, "SP_VUVXMLDOMATTR::SETVALUE", DOMAttr, "__ATTR__",
       self->setValue(text_arg(arg, 1).c_str()))
#undef TL_ATTR

// ---- character data ----
#define TL_CHAR(fn, label, body) TL_DOM(fn, label, DOMCharacterData, "__CHAR__", body)
TL_CHAR(sf_vuvxmldomcharacterdata_getdata, "SF_VUVXMLDOMCHARACTERDATA::GETDATA", give_text(arg, self->getData()))
TL_CHAR(sf_vuvxmldomcharacterdata_getlength, "SF_VUVXMLDOMCHARACTERDATA::GETLENGTH",
        arg.result->set_long64(int64_t(self->getLength())))
TL_CHAR(sf_vuvxmldomcharacterdata_substringdata, "SF_VUVXMLDOMCHARACTERDATA::SUBSTRINGDATA",
        give_text(arg, self->substringData(count_arg(arg, 1), count_arg(arg, 2))))
TL_CHAR(sp_vuvxmldomcharacterdata_appenddata, "SP_VUVXMLDOMCHARACTERDATA::APPENDDATA",
        self->appendData(text_arg(arg, 1).c_str()))
TL_CHAR(sp_vuvxmldomcharacterdata_setdata, "SP_VUVXMLDOMCHARACTERDATA::SETDATA", self->setData(text_arg(arg, 1).c_str()))
TL_CHAR(sp_vuvxmldomcharacterdata_insertdata, "SP_VUVXMLDOMCHARACTERDATA::INSERTDATA",
        self->insertData(count_arg(arg, 1), text_arg(arg, 2).c_str()))
TL_CHAR(sp_vuvxmldomcharacterdata_deletedata, "SP_VUVXMLDOMCHARACTERDATA::DELETEDATA",
        self->deleteData(count_arg(arg, 1), count_arg(arg, 2)))
TL_CHAR(sp_vuvxmldomcharacterdata_replacedata, "SP_VUVXMLDOMCHARACTERDATA::REPLACEDATA",
        self->replaceData(count_arg(arg, 1), count_arg(arg, 2), text_arg(arg, 3).c_str()))
#undef TL_CHAR

// ---- texts ----
TL_DOM(sf_vuvxmldomtext_isignorablewhitespace, "SF_VUVXMLDOMTEXT::ISIGNORABLEWHITESPACE", DOMText, "__TEXT__",
       arg.result->set_long(self->getIsElementContentWhitespace() ? 1 : 0))
TL_DOM(sf_vuvxmldomtext_splittext, "SF_VUVXMLDOMTEXT::SPLITTEXT", DOMText, "__TEXT__",
       dom_node_wrap(*arg.machine, holder_of(arg), self->splitText(count_arg(arg, 1)), *arg.result, "VUVXMLDOMTEXT"))

// ---- documents ----
#define TL_DOC(fn, method, body) TL_DOM(fn, "SF_VOZEDIDAZOVARUVERUZ::" method, DOMDocument, "__DOCU__", body)
TL_DOC(sf_vozedidazovaruveruz_createattribute, "CREATEATTRIBUTE",
       give_node(arg, self->createAttribute(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createcdatasection, "CREATECDATASECTION",
       give_node(arg, self->createCDATASection(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createcomment, "CREATECOMMENT", give_node(arg, self->createComment(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createdocumentfragment, "CREATEDOCUMENTFRAGMENT",
       give_node(arg, self->createDocumentFragment()))
TL_DOC(sf_vozedidazovaruveruz_createelement, "CREATEELEMENT", give_node(arg, self->createElement(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createentityreference, "CREATEENTITYREFERENCE",
       give_node(arg, self->createEntityReference(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createprocessinginstruction, "CREATEPROCESSINGINSTRUCTION",
       give_node(arg, self->createProcessingInstruction(text_arg(arg, 1).c_str(), text_arg(arg, 2).c_str())))
TL_DOC(sf_vozedidazovaruveruz_createtextnode, "CREATETEXTNODE",
       give_node(arg, self->createTextNode(text_arg(arg, 1).c_str())))
TL_DOC(sf_vozedidazovaruveruz_getdoctype, "GETDOCTYPE", give_node(arg, self->getDoctype()))
TL_DOC(sf_vozedidazovaruveruz_getdocumentelement, "GETDOCUMENTELEMENT", give_node(arg, self->getDocumentElement()))
TL_DOC(sf_vozedidazovaruveruz_getelementsbytagname, "GETELEMENTSBYTAGNAME",
       give_list(arg, self->getElementsByTagName(text_arg(arg, 1).c_str())))
#undef TL_DOC

// ---- document types ----
#define TL_TYPE(fn, method, body) \
    TL_DOM(fn, "SF_VOZEDIDAZOVARUVERUZTYPE::" method, DOMDocumentType, "__TYPE__", body)
TL_TYPE(sf_vozedidazovaruveruztype_getname, "GETNAME", give_text(arg, self->getName()))
TL_TYPE(sf_vozedidazovaruveruztype_getentities, "GETENTITIES", give_map(arg, self->getEntities()))
TL_TYPE(sf_vozedidazovaruveruztype_getnotations, "GETNOTATIONS", give_map(arg, self->getNotations()))
#undef TL_TYPE

// ---- elements ----
#define TL_ELEM(fn, label, body) TL_DOM(fn, label, DOMElement, "__ELEM__", body)
TL_ELEM(sf_vuvxmldomelement_gettagname, "SF_VUVXMLDOMELEMENT::GETTAGNAME", give_text(arg, self->getTagName()))
TL_ELEM(sf_vuvxmldomelement_getattribute, "SF_VUVXMLDOMELEMENT::GETATTRIBUTE",
        give_text(arg, self->getAttribute(text_arg(arg, 1).c_str())))
TL_ELEM(sf_vuvxmldomelement_getattributenode, "SF_VUVXMLDOMELEMENT::GETATTRIBUTENODE",
        give_node(arg, self->getAttributeNode(text_arg(arg, 1).c_str())))
TL_ELEM(sf_vuvxmldomelement_getelementsbytagname, "SF_VUVXMLDOMELEMENT::GETELEMENTSBYTAGNAME",
        give_list(arg, self->getElementsByTagName(text_arg(arg, 1).c_str())))
TL_ELEM(sp_vuvxmldomelement_setattribute, "SP_VUVXMLDOMELEMENT::SETATTRIBUTE",
        self->setAttribute(text_arg(arg, 1).c_str(), text_arg(arg, 2).c_str()))
TL_ELEM(sp_vuvxmldomelement_removeattribute, "SP_VUVXMLDOMELEMENT::REMOVEATTRIBUTE",
        self->removeAttribute(text_arg(arg, 1).c_str()))
TL_ELEM(sf_vuvxmldomelement_setattributenode, "SF_VUVXMLDOMELEMENT::SETATTRIBUTENODE",
        give_node(arg, self->setAttributeNode(node_arg<DOMAttr>(arg, 1, "__ATTR__"))))
TL_ELEM(sf_vuvxmldomelement_removeattributenode, "SF_VUVXMLDOMELEMENT::REMOVEATTRIBUTENODE",
        give_node(arg, self->removeAttributeNode(node_arg<DOMAttr>(arg, 1, "__ATTR__"))))
#undef TL_ELEM

// ---- entities, notations, processing instructions ----
TL_DOM(sf_vuvxmldomentity_getnotationname, "SF_VUVXMLDOMENTITY::GETNOTATIONNAME", DOMEntity, "__ENTI__",
       give_text(arg, self->getNotationName()))
TL_DOM(sf_vuvxmldomentity_getpublicid, "SF_VUVXMLDOMENTITY::GETPUBLICID", DOMEntity, "__ENTI__",
       give_text(arg, self->getPublicId()))
TL_DOM(sf_vuvxmldomentity_getsystemid, "SF_VUVXMLDOMENTITY::GETSYSTEMID", DOMEntity, "__ENTI__",
       give_text(arg, self->getSystemId()))
TL_DOM(sf_vuvxmldomnotation_getpublicid, "SF_VUVXMLDOMNOTATION::GETPUBLICID", DOMNotation, "__NOTA__",
       give_text(arg, self->getPublicId()))
TL_DOM(sf_vuvxmldomnotation_getsystemid, "SF_VUVXMLDOMNOTATION::GETSYSTEMID", DOMNotation, "__NOTA__",
       give_text(arg, self->getSystemId()))
#define TL_PROC(fn, label, body) TL_DOM(fn, label, DOMProcessingInstruction, "__PROC__", body)
TL_PROC(sf_vuvxmldomprocessinginstruction_gettarget, "SF_VUVXMLDOMPROCESSINGINSTRUCTION::GETTARGET",
        give_text(arg, self->getTarget()))
TL_PROC(sf_vuvxmldomprocessinginstruction_getdata, "SF_VUVXMLDOMPROCESSINGINSTRUCTION::GETDATA",
        give_text(arg, self->getData()))
TL_PROC(sp_vuvxmldomprocessinginstruction_setdata, "SP_VUVXMLDOMPROCESSINGINSTRUCTION::SETDATA",
        self->setData(text_arg(arg, 1).c_str()))
#undef TL_PROC

// ---- lists and maps ----
TL_DOM(sf_vuvxmldomnodelist_getlength, "SF_VUVXMLDOMNODELIST::GETLENGTH", DOMNodeList, "__LIST__",
       arg.result->set_long64(int64_t(self->getLength())))
TL_DOM(sf_vuvxmldomnodelist_item, "SF_VUVXMLDOMNODELIST::ITEM", DOMNodeList, "__LIST__",
       give_node(arg, self->item(count_arg(arg, 1))))
#define TL_MAP(fn, method, body) \
    TL_DOM(fn, "SF_VUVXMLDOMNAMEDNODEMAP::" method, DOMNamedNodeMap, "__NMAP__", body)
TL_MAP(sf_vuvxmldomnamednodemap_getlength, "GETLENGTH", arg.result->set_long64(int64_t(self->getLength())))
TL_MAP(sf_vuvxmldomnamednodemap_item, "ITEM", give_node(arg, self->item(count_arg(arg, 1))))
TL_MAP(sf_vuvxmldomnamednodemap_getnameditem, "GETNAMEDITEM",
       give_node(arg, self->getNamedItem(text_arg(arg, 1).c_str())))
TL_MAP(sf_vuvxmldomnamednodemap_removenameditem, "REMOVENAMEDITEM",
       give_node(arg, self->removeNamedItem(text_arg(arg, 1).c_str())))
TL_MAP(sf_vuvxmldomnamednodemap_setnameditem, "SETNAMEDITEM", give_node(arg, self->setNamedItem(node_arg(arg, 1))))
#undef TL_MAP
#undef TL_DOM

}  // namespace tl
