// Node iterators and tree walkers, and the node filter that asks a user function about each
// candidate node. An error or signal in the function makes the filter answer without further
// calls; it is raised again once the traversal call returns.
#pragma once

namespace tl {

class c_arg;
class c_data;

extern const char* const kw_dom_traversal[];

void sf_vozedidazovaruveruz_createnodeiterator(c_arg& arg);
void sf_vozedidazovaruveruz_createtreewalker(c_arg& arg);
void sf_vuvxmldomnodeiterator_nextnode(c_arg& arg);
void sf_vuvxmldomnodeiterator_previousnode(c_arg& arg);
void sf_vuvxmldomtreewalker_getcurrentnode(c_arg& arg);
void sf_vuvxmldomtreewalker_parentnode(c_arg& arg);
void sf_vuvxmldomtreewalker_firstchild(c_arg& arg);
void sf_vuvxmldomtreewalker_lastchild(c_arg& arg);
void sf_vuvxmldomtreewalker_previoussibling(c_arg& arg);
void sf_vuvxmldomtreewalker_nextsibling(c_arg& arg);
void sf_vuvxmldomtreewalker_previousnode(c_arg& arg);
void sf_vuvxmldomtreewalker_nextnode(c_arg& arg);
void sp_vuvxmldomtreewalker_setcurrentnode(c_arg& arg);

// The filter an iterator or walker object owns, destroyed (the field cleared); nothing for other
// objects.
void dom_filter_destroy(c_data& self);

}  // namespace tl
