/*
 * Creates node iterators and tree walkers over a Xerces document and moves them one step per call,
 * wrapping the node reached as an engine object. A filter may run a user function from inside the
 * Xerces search, so its errors are parked in the filter and raised once Xerces has returned.
 * make_traversal allocates the filter and hands it to the new object's __FILT__ field;
 * dom_filter_destroy frees it. If the object is destroyed while its own filter runs, the busy and
 * doomed flags pass that deletion on to step.
 */
#include "objects/xml_dom_traversal.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "objects/heap.h"
#include "objects/xml_dom_holder.h"
#include "session/routine_registry.h"

#include <exception>

namespace tl {

XERCES_CPP_NAMESPACE_USE
using routine_args::follow;


// Xerces keeps a plain pointer to the filter and does not free it, so the filter must live as long
// as the traversal can still move.
class c_vuv_dom::c_filter final : public DOMNodeFilter {
public:
    c_machine* machine = nullptr;
    // Index in the function table; with 0 or less acceptNode accepts without a call.
    int32_t function = 0;
    // The function's positional parameter count, read when the traversal is created. It stays 1 if
    // the unit is not compiled yet, so the node is then passed.
    int32_t arguments = 1;
    // True while step is inside a Xerces call. acceptNode may then be on the stack, and deleting
    // the filter would free it under its own running method.
    mutable bool busy = false;
    bool doomed = false;  // its object was destroyed during a traversal call: deleted after it
    // The error caught from the user function; while it is set, acceptNode makes no further calls.
    std::exception_ptr pending;
    c_data userdata;  // a copy of FILTER_USERDATA, undefined when none was given

    // Held across calls: a cell no call consumes.
    c_filter() { userdata.set_storage_kind(STORAGE_CALLBACK); }
    ~c_filter() override { userdata.undef(); }

    FilterAction acceptNode(const DOMNode* node) const override;
};

namespace {

// These values index arg.keywords and must keep the order of kw_dom_traversal: filter_name 0,
// filter_userdata 1, what_to_show 2.
enum e_traversal_keyword : int32_t { TRAVERSE_FILTER_NAME, TRAVERSE_FILTER_USERDATA, TRAVERSE_WHAT_TO_SHOW };

// Raised again after the traversal call that ran the failing filter.
void raise_pending(c_vuv_dom::c_filter* filter) {
    if (filter && filter->pending) {
        std::exception_ptr error = filter->pending;
        // Cleared before the rethrow, so that the next step calls the function again instead of
        // repeating the old error.
        filter->pending = nullptr;
        std::rethrow_exception(error);
    }
}

// Asks the structure descriptor whether the tag exists, so objects of other classes can be tested
// without reading a field they lack.
bool has_field(c_data& self, const char* tag) {
    c_data& instance = global_heap->object_of_value(self);
    return instance.is_scalar() && instance.type() == STRUCT && instance.desc() &&
           instance.desc()->tag_index(global_symbols->intern_cstr(tag, true)) >= 0;
}

void make_traversal(c_arg& arg, bool walker) {
    c_data& self = follow(arg.args[0]);
    auto* holder = static_cast<c_vuv_dom*>(dom_field_checked(self, "__DOM__", 1));
    auto* document = static_cast<DOMDocument*>(dom_field_checked(self, "__DOCU__", 1));
    // The default root; it is null for a document without a root element, which leads to the null
    // result below.
    DOMNode* root = document->getDocumentElement();
    if (arg.n_args > 1) {
        c_data& r = follow(arg.args[1]);
        // An argument that is not a valid object reference is ignored and the document element
        // stays the root. A valid one replaces the root even if its node field is null.
        if (r.is_scalar() && r.type() == OBJREF && arg.heap->is_valid_object(r.value.handle))
            root = static_cast<DOMNode*>(dom_field(r, "__NODE__"));
    }
    bool any_keyword = false;
    for (int32_t k = 0; arg.keywords && k < arg.n_keywords; ++k)
        if (arg.keywords[k]) any_keyword = true;
    // In the DOM, bit n-1 stands for node type n, so the default lets the twelve types through. A
    // WHAT_TO_SHOW of 5 (1 + 4) leaves elements and text.
    uint32_t mask = 0xFFFF;
    c_vuv_dom::c_filter* filter = nullptr;
    if (any_keyword) {
        c_data* show = arg.keywords[TRAVERSE_WHAT_TO_SHOW] ? &follow(arg.keywords[TRAVERSE_WHAT_TO_SHOW]) : nullptr;
        // The cast keeps the bits: -1 becomes 0xFFFFFFFF, the DOM's show-all mask.
        if (show && show->is_defined()) mask = uint32_t(to_i4_strict(*show, 0));
        c_data* name = arg.keywords[TRAVERSE_FILTER_NAME] ? &follow(arg.keywords[TRAVERSE_FILTER_NAME]) : nullptr;
        if (name && name->is_defined()) {
            const c_string<32>* text = string_arg(*name, 0);
            const std::string function(text->text(), text->length());
            const int32_t index =
                arg.session ? resolve_routine(*arg.session, function.c_str(), routine_kind_function, 2, true) : 0;
            // Without a session the index is 0: no filter is made, and FILTER_USERDATA is ignored
            // as well.
            if (index > 0) {
                filter = new c_vuv_dom::c_filter;
                filter->machine = arg.machine;
                filter->function = index;
                c_prog* unit = routine_table(*arg.session, routine_kind_function).at(index);
                if (unit && unit->compiled) filter->arguments = int32_t(static_cast<c_module*>(unit)->positional_count);
                c_data* data = arg.keywords[TRAVERSE_FILTER_USERDATA] ? &follow(arg.keywords[TRAVERSE_FILTER_USERDATA])
                                                                    : nullptr;
                if (data && data->is_defined()) filter->userdata.assign(*data);
            }
        }
    }
    // No object owns the filter yet, so it is deleted here, as it is when the creation below
    // throws.
    if (!root) {
        delete filter;
        arg.result->set_null_objref();
        return;
    }
    // Stored untyped, so step must cast back to exactly the type created: DOMTreeWalker under
    // __TREE__, DOMNodeIterator under __ITER__.
    void* made = nullptr;
    try {
        if (walker) made = document->createTreeWalker(root, mask, filter, true);
        else made = document->createNodeIterator(root, mask, filter, true);
    } catch (...) {
        delete filter;
        throw;
    }
    dom_object_make(*arg.machine, holder, walker ? "VUVXMLDOMTREEWALKER" : "VUVXMLDOMNODEITERATOR",
                    walker ? "__TREE__" : "__ITER__", made, *arg.result);
    // From here on the object owns the filter. The field is left alone for an unfiltered
    // traversal, and step reads it without the null check.
    if (filter) dom_set_field(arg.heap->object_of_value(*arg.result), "__FILT__", filter);
}

// Makes one move: T is the Xerces type kept under tag, and move is the DOM call. Holder and filter
// are read into locals beforehand, because the object may be gone when the call returns.
template <class T, class F>
void step(c_arg& arg, const char* name, const char* tag, F&& move) {
    dom_method(arg, name, [&] {
        c_data& self = follow(arg.args[0]);
        auto* traversal = static_cast<T*>(dom_field_checked(self, tag, 1));
        auto* holder = static_cast<c_vuv_dom*>(dom_field_checked(self, "__DOM__", 1));
        auto* filter = static_cast<c_vuv_dom::c_filter*>(dom_field(self, "__FILT__"));
        // The filter function may destroy this object: its holder and filter stay for the call.
        holder->acquire();
        struct s_hold {
            c_vuv_dom* holder;
            ~s_hold() { holder->release(); }
        } hold{holder};
        if (filter) filter->busy = true;
        DOMNode* node = nullptr;
        try {
            node = move(*traversal);
        } catch (...) {
            if (filter) filter->busy = false;
            throw;
        }
        if (filter) {
            filter->busy = false;
            // dom_filter_destroy has already cleared the object's field, so this is the last
            // pointer to the filter. The error is copied out before the delete; the user
            // function's own error takes precedence over E_NULLOBJ.
            if (filter->doomed) {
                std::exception_ptr error = filter->pending;
                delete filter;
                if (error) std::rethrow_exception(error);
                raise_error_arg(E_NULLOBJ, 1);
            }
        }
        raise_pending(filter);
        dom_node_wrap(*arg.machine, holder, node, *arg.result);
    });
}

}  // namespace

// Runs inside the Xerces search for a candidate that passed the mask. No exception may cross
// Xerces, so a failure is stored and the node rejected; the next candidate is then accepted at
// once, which ends the search early and returns control to step.
DOMNodeFilter::FilterAction c_vuv_dom::c_filter::acceptNode(const DOMNode* node) const {
    auto* self = const_cast<c_filter*>(this);
    if (function <= 0 || pending || doomed) return FILTER_ACCEPT;
    try {
        s_scoped_cell object, result;
        dom_node_wrap(*machine, nullptr, const_cast<DOMNode*>(node), object.cell);
        c_data* values[] = {&object.cell};
        if (self->userdata.is_defined()) {
            // The user data goes as the keyword USERDATA, the node as the one argument.
            static const char* const keyword_names[] = {global_symbols->intern_cstr("USERDATA", true)};
            c_data* keywords[] = {&self->userdata};
            machine->call_function_with_keywords(function, 1, values, 1, keyword_names, keywords, result.cell);
        } else if (arguments > 0) {
            machine->call_function_1(function, object.cell, result.cell);
        } else {
            // No argument: through the path whose failure is raised, as with one.
            machine->call_function_with_keywords(function, 0, values, 0, nullptr, nullptr, result.cell);
        }
        if (!result.cell.is_defined()) return FILTER_ACCEPT;
        const int32_t answer = to_i4_strict(result.cell, 0);
        // 2 and 3 are the DOM's reject and skip codes; other numbers, such as 0 or 1, accept, as
        // does an undefined result. In a tree walker reject drops the whole subtree while skip
        // drops just the node; an iterator treats both alike.
        return answer == 2 ? FILTER_REJECT : answer == 3 ? FILTER_SKIP : FILTER_ACCEPT;
    } catch (...) {
        self->pending = std::current_exception();
        return FILTER_REJECT;
    }
}

void dom_filter_destroy(c_data& self) {
    if (!has_field(self, "__FILT__")) return;
    auto* filter = static_cast<c_vuv_dom::c_filter*>(dom_field(self, "__FILT__"));
    if (!filter) return;
    // Cleared before the delete, so a second destroy of the same object finds null and returns.
    dom_set_field(global_heap->object_of_value(self), "__FILT__", nullptr);
    if (filter->busy) filter->doomed = true;
    else delete filter;
}

void sf_vozedidazovaruveruz_createnodeiterator(c_arg& arg) {
    dom_method(arg, "SF_VOZEDIDAZOVARUVERUZ::CREATENODEITERATOR", [&] { make_traversal(arg, false); });
}
void sf_vozedidazovaruveruz_createtreewalker(c_arg& arg) {
    dom_method(arg, "SF_VOZEDIDAZOVARUVERUZ::CREATETREEWALKER", [&] { make_traversal(arg, true); });
}

// The third argument is pasted in as the Xerces method name, so label and method must be matched
// by hand.
#define TL_ITERATOR_STEP(fn, label, call)                                                                   \
    void fn(c_arg& arg) {                                                                                 \
        step<DOMNodeIterator>(arg, label, "__ITER__", [](DOMNodeIterator& t) { return t.call(); });      \
    }
// A DOM iterator stands between nodes, so turning round repeats one: over A, B the calls next,
// next, previous give A, B, B.
TL_ITERATOR_STEP(sf_vuvxmldomnodeiterator_nextnode, "SF_VUVXMLDOMNODEITERATOR::NEXTNODE", nextNode)
TL_ITERATOR_STEP(sf_vuvxmldomnodeiterator_previousnode, "SF_VUVXMLDOMNODEITERATOR::PREVIOUSNODE", previousNode)
#undef TL_ITERATOR_STEP

#define TL_WALKER_STEP(fn, label, call)                                                                      \
    void fn(c_arg& arg) { step<DOMTreeWalker>(arg, label, "__TREE__", [](DOMTreeWalker& t) { return t.call(); }); }
TL_WALKER_STEP(sf_vuvxmldomtreewalker_getcurrentnode, "SF_VUVXMLDOMTREEWALKER::GETCURRENTNODE", getCurrentNode)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_parentnode, "SF_VUVXMLDOMTREEWALKER::PARENTNODE", parentNode)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_firstchild, "SF_VUVXMLDOMTREEWALKER::FIRSTCHILD", firstChild)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_lastchild, "SF_VUVXMLDOMTREEWALKER::LASTCHILD", lastChild)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_previoussibling, "SF_VUVXMLDOMTREEWALKER::PREVIOUSSIBLING", previousSibling)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_nextsibling, "SF_VUVXMLDOMTREEWALKER::NEXTSIBLING", nextSibling)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_previousnode, "SF_VUVXMLDOMTREEWALKER::PREVIOUSNODE", previousNode)
TL_WALKER_STEP(sf_vuvxmldomtreewalker_nextnode, "SF_VUVXMLDOMTREEWALKER::NEXTNODE", nextNode)
#undef TL_WALKER_STEP

void sp_vuvxmldomtreewalker_setcurrentnode(c_arg& arg) {
    dom_method(arg, "SP_VUVXMLDOMTREEWALKER::SETCURRENTNODE", [&] {
        auto* walker = static_cast<DOMTreeWalker*>(dom_field_checked(follow(arg.args[0]), "__TREE__", 1));
        // Setting the position runs no filter, so this needs none of the holding and busy marking
        // done in step.
        walker->setCurrentNode(static_cast<DOMNode*>(dom_field_checked(follow(arg.args[1]), "__NODE__", 2)));
    });
}

}  // namespace tl
