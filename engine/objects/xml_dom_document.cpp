/*
 * Implements creating, loading, saving and tearing down XML document objects on top of Xerces.
 * INIT and LOAD share dom_document_load, which reads the keywords, configures the holder's parser,
 * parses at most one source and returns the document with a status mask and a message; the callers
 * then store the document in native fields of the object or raise an error. During a parse the
 * error handler calls back into user procedures and keeps an exception of theirs until the parser
 * has returned. SAVE runs the stored document through a serializer into a file or a variable.
 */
#include "objects/xml_dom_document.h"

#include "compiler/program_units.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "host/host_files.h"
#include "objects/heap.h"
#include "objects/xml_dom_error_handler.h"
#include "objects/xml_dom_traversal.h"
#include "objects/xml_platform.h"
#include "session/routine_registry.h"

#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace tl {

XERCES_CPP_NAMESPACE_USE
using routine_args::follow;


namespace {

// Each value is a slot in arg.keywords, so the order matters: FILENAME is slot 2 and STRING slot 8
// here, while SAVE has its own numbering with STRING in slot 4.
enum e_load_keyword : int32_t {
    LOAD_EXCLUDE_IGNORABLE_WHITESPACE,
    LOAD_EXPAND_ENTITY_REFERENCES,
    LOAD_FILENAME,
    LOAD_MSG_ERROR,
    LOAD_MSG_FATAL,
    LOAD_MSG_WARNING,
    LOAD_QUIET,
    LOAD_SCHEMA_CHECKING,
    LOAD_STRING,
    LOAD_VALIDATION_MODE,
};
enum e_save_keyword : int32_t { SAVE_ENCODING, SAVE_EXPAND, SAVE_FILENAME, SAVE_PRETTY_PRINT, SAVE_STRING };

c_data* keyword(c_arg& arg, int32_t k) {
    if (!arg.keywords || k >= arg.n_keywords || !arg.keywords[k]) return nullptr;
    return &follow(arg.keywords[k]);
}

// Decides whether a keyword counts as given. An undefined value, an empty string and a zero scalar
// do not; 0.5 does, and so does a two-element array of zeros, since more than one element is
// enough.
bool keyword_set(c_data* value) {
    if (!value || !value->is_defined()) return false;
    if (value->type() == STRING) {
        const c_string<32>* s = value->n_elements() == 1 ? string_arg(*value, 0) : nullptr;
        return !s || s->length() > 0;
    }
    if (value->type() == STRUCT || value->type() == OBJREF || value->type() == POINTER) return true;
    return value->n_elements() > 1 || to_f8(*value, 0) != 0;
}

std::string text_of(c_data& value, int32_t position) {
    const c_string<32>* s = string_arg(value, position);
    return s ? std::string(s->text(), s->length()) : std::string();
}

// Empty input for every external entity and DTD.
class c_empty_resolver final : public DOMLSResourceResolver {
public:
    DOMLSInput* resolveResource(const XMLCh* const, const XMLCh* const, const XMLCh* const, const XMLCh* const,
                                const XMLCh* const) override {
        // A null return would make Xerces open the system id itself. The wrapper adopts the empty
        // input, and the parser takes over the wrapper.
        return new Wrapper4InputSource(xml_empty_input(), true);
    }
};
c_empty_resolver empty_resolver;

// Turns a procedure name into a routine index, with 0 meaning no callback: keyword missing, name
// empty, no session or routine not found. count receives the number of positional parameters and
// stays 0 for a unit that is not compiled.
int32_t procedure_of(c_arg& arg, c_data* value, int32_t& count) {
    count = 0;
    if (!value || !value->is_defined()) return 0;
    const std::string name = text_of(*value, 0);
    if (name.empty() || !arg.session) return 0;
    const int32_t index = resolve_routine(*arg.session, name.c_str(), routine_kind_procedure, 2, true);
    if (index <= 0) return 0;
    c_prog* unit = routine_table(*arg.session, routine_kind_procedure).at(index);
    if (unit && unit->compiled) count = int32_t(static_cast<c_module*>(unit)->positional_count);
    return index;
}

// status and message come from the error handler; message is that of the last report, since each
// one overwrites it. document stays null when no source was given.
struct s_load_outcome {
    DOMDocument* document = nullptr;
    int32_t status = 0;
    std::string message;
};

s_load_outcome dom_document_load(c_arg& arg, c_vuv_dom& holder) {
    // A report procedure may destroy the document object: the holder stays until the load ends.
    holder.acquire();
    // Declared before the other guards so that it is destroyed last: its release may delete the
    // holder, and s_detach still needs the parser's configuration.
    struct s_hold {
        c_vuv_dom& holder;
        ~s_hold() { holder.release(); }
    } hold{holder};
    s_load_outcome out;
    // The parser is made on the first load and then reused. It owns the documents it has parsed,
    // so replacing it would free trees that node objects still point into.
    if (!holder.parser) {
        holder.parser = holder.implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        DOMConfiguration* config = holder.parser->getDomConfig();
        config->setParameter(XMLUni::fgDOMResourceResolver, static_cast<DOMLSResourceResolver*>(&empty_resolver));
        if (config->canSetParameter(XMLUni::fgXercesLoadExternalDTD, false))
            config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter(XMLUni::fgXercesSecurityManager, xml_security_manager());
    }
    c_data* file = keyword(arg, LOAD_FILENAME);
    c_data* string = keyword(arg, LOAD_STRING);
    const bool has_file = keyword_set(file) && keyword_is_set(file);
    const bool has_string = keyword_set(string) && keyword_is_set(string);
    if (has_file && has_string) routine_args::raise_keyword_clash(arg, LOAD_FILENAME, LOAD_STRING);
    const int32_t which = has_file ? 1 : (has_string ? 2 : 0);

    // Scheme 0 asks for no validation, 1 validates only if the document names a grammar, 2 always
    // validates. SCHEMA_CHECKING maps anything but 0 and 2 to 1; VALIDATION_MODE overrides it only
    // with 0 or 2. So SCHEMA_CHECKING=0 with VALIDATION_MODE=1 stays 0, and with VALIDATION_MODE=2
    // becomes 2.
    int32_t scheme = 1;
    if (c_data* v = keyword(arg, LOAD_SCHEMA_CHECKING); v && v->is_defined()) {
        const int32_t s = to_i4_strict(*v, 0);
        scheme = s == 0 || s == 2 ? s : 1;
    }
    if (c_data* v = keyword(arg, LOAD_VALIDATION_MODE); v && v->is_defined()) {
        const int32_t s = to_i4_strict(*v, 0);
        if (s == 0 || s == 2) scheme = s;
    }
    auto handler = std::make_unique<c_vuv_dom::c_error_handler>();
    handler->machine = arg.machine;
    handler->procedure[0] = procedure_of(arg, keyword(arg, LOAD_MSG_WARNING), handler->arguments[0]);
    handler->procedure[1] = procedure_of(arg, keyword(arg, LOAD_MSG_ERROR), handler->arguments[1]);
    handler->procedure[2] = procedure_of(arg, keyword(arg, LOAD_MSG_FATAL), handler->arguments[2]);

    DOMConfiguration* config = holder.parser->getDomConfig();
    config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(handler.get()));
    // setParameter throws for a feature or value the parser does not support, so such settings are
    // skipped.
    auto set = [&](const XMLCh* name, bool value) {
        if (config->canSetParameter(name, value)) config->setParameter(name, value);
    };
    if (scheme == 1) set(XMLUni::fgDOMValidateIfSchema, true);
    else set(XMLUni::fgDOMValidate, scheme == 2);
    set(XMLUni::fgDOMNamespaces, true);
    set(XMLUni::fgDOMDatatypeNormalization, true);
    set(XMLUni::fgDOMElementContentWhitespace, !keyword_set(keyword(arg, LOAD_EXCLUDE_IGNORABLE_WHITESPACE)));

    // The parser outlives this load's handler. Declared after the handler, the guard runs before
    // it is destroyed and leaves no dangling pointer in the configuration, also when an exception
    // leaves the function.
    struct s_detach {
        DOMConfiguration* config;
        ~s_detach() { config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(nullptr)); }
    } detach{config};

    InputSource* source = nullptr;
    // Must stay alive until the parse ends, since the memory source below reads these bytes
    // without taking ownership of them.
    std::string bytes;
    if (which == 1) {
        const std::string name = text_of(*file, 0);
        // Only a name containing "://" is opened as a URL; "data/a.xml" is completed by full_path
        // and read as a local file.
        if (name.find("://") != std::string::npos) {
            const xml_text wide = xml_transcode_to_xerces(name.data(), name.size());
            source = new URLInputSource(XMLURL(wide.c_str()));
        } else {
            const c_host_text path = full_path(name.c_str());
            const xml_text wide = xml_transcode_to_xerces(path.c_str(), path.length());
            source = new LocalFileInputSource(wide.c_str());
        }
    } else if (which == 2) {
        if (string->type() != STRING) raise_error_cell(E_STRING, string);
        auto* texts = static_cast<c_string<32>*>(string->address());
        // Elements are joined without separators, so "ab" and "cd" are parsed as "abcd", and
        // reported line numbers count only the newlines inside the strings.
        for (int64_t i = 0; i < string->n_elements(); ++i) bytes.append(texts[i].text(), texts[i].length());
        static const XMLCh id[] = {'t', 'l', 0};
        source = new MemBufInputSource(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), id, false);
    }
    if (source) {
        Wrapper4InputSource input(source, true);
        try {
            out.document = holder.parser->parse(&input);
        } catch (const XMLException& e) {
            raise_xerces_message(e.getMessage());
        } catch (const DOMException& e) {
            raise_xerces_message(e.getMessage());
        } catch (...) {
            // When handleError stops the parse, Xerces may leave by an exception of its own. It is
            // dropped here in favour of the pending one, which is rethrown below; with nothing
            // pending it passes on unchanged.
            if (!handler->pending) throw;
            out.document = nullptr;
        }
    }
    if (handler->pending) std::rethrow_exception(handler->pending);
    out.status = handler->status;
    out.message = handler->message;
    return out;
}

[[noreturn]] void raise_parse_error(std::string text) {
    if (text.size() > 255) text.resize(255);
    raise_error_text(E_XML_PARSE, text.c_str());
}

}  // namespace

bool c_vuv_dom::c_error_handler::handleError(const DOMError& error) {
    const int32_t severity = int32_t(error.getSeverity());
    const int32_t which = severity == DOMError::DOM_SEVERITY_WARNING ? 0
                          : severity == DOMError::DOM_SEVERITY_ERROR ? 1
                                                                      : 2;
    // Bits accumulate over the load: a warning and then an error give 1 | 2 = 3, and the callers'
    // test status & 6 finds the 2.
    status |= 1 << which;
    s_scoped_cell cells[4];
    DOMLocator* where = error.getLocation();
    xml_string_cell(where ? where->getURI() : nullptr, cells[0].cell);
    cells[1].cell.set_long(where ? int32_t(where->getLineNumber()) : 0);
    cells[2].cell.set_long(where ? int32_t(where->getColumnNumber()) : 0);
    xml_string_cell(error.getMessage(), cells[3].cell);
    message = "File: ";
    message.append(cells[0].cell.string_object()->text(), cells[0].cell.string_object()->length());
    message.append(", line: ").append(std::to_string(cells[1].cell.value.i4));
    message.append(", column: ").append(std::to_string(cells[2].cell.value.i4));
    message.append(" :: ");
    message.append(cells[3].cell.string_object()->text(), cells[3].cell.string_object()->length());
    // Once a procedure has failed, later reports still update status and message but call nothing,
    // so the first exception is the one kept.
    if (procedure[which] > 0 && machine && !pending) {
        // A procedure with two positional parameters gets only the URI and the line; one with more
        // than four gets these four.
        c_data* values[] = {&cells[0].cell, &cells[1].cell, &cells[2].cell, &cells[3].cell};
        try {
            // Through the keyword call, whose failure raises rather than being only reported.
            machine->call_procedure_with_keywords(procedure[which], arguments[which] < 4 ? arguments[which] : 4, values,
                                                  0, nullptr, nullptr);
        } catch (...) {
            pending = std::current_exception();
            return false;  // stops the load; the error is raised once the parser returns
        }
    }
    return true;
}

void sf_vozedidazovaruveruz_init(c_arg& arg) {
    dom_method(arg, "SF_VOZEDIDAZOVARUVERUZ::INIT", [&] {
        c_vuv_dom* holder = c_vuv_dom::create();
        // create() returns a count of 0. The count taken here belongs to the object's __DOM__
        // field, and CLEANUP gives it back.
        holder->acquire();
        c_data& self = follow(arg.args[0]);
        c_data& instance = arg.heap->object_of_value(self);
        dom_set_field(instance, "__DOM__", holder);
        s_load_outcome loaded = dom_document_load(arg, *holder);
        DOMDocument* document = loaded.document;
        if (!document) {
            holder->empty_document = holder->implementation->createDocument();
            document = holder->empty_document;
        }
        // The cast matters: the field is read back as DOMNode*, and the address of that base may
        // differ from the DOMDocument's.
        dom_set_field(instance, "__NODE__", static_cast<DOMNode*>(document));
        dom_set_field(instance, "__DOCU__", document);
        // The fields are filled before the error is raised. Mask 6 covers error and fatal error,
        // so warnings alone let INIT succeed.
        if (loaded.status & 6) raise_parse_error(loaded.message);
        arg.result->set_long(1);
    });
}

void sp_vozedidazovaruveruz_load(c_arg& arg) {
    dom_method(arg, "SP_VOZEDIDAZOVARUVERUZ::LOAD", [&] {
        c_data& self = follow(arg.args[0]);
        auto* holder = static_cast<c_vuv_dom*>(dom_field_checked(self, "__DOM__", 1));
        s_load_outcome loaded = dom_document_load(arg, *holder);
        // Raised before any field changes, so after a failed load the object still names its
        // previous document.
        if (loaded.status & 6) raise_parse_error(loaded.message);
        if (!loaded.document) return;
        c_data& instance = arg.heap->object_of_value(self);
        dom_set_field(instance, "__NODE__", static_cast<DOMNode*>(loaded.document));
        dom_set_field(instance, "__DOCU__", loaded.document);
    });
}

void sp_vozedidazovaruveruz_save(c_arg& arg) {
    dom_method(arg, "SP_VOZEDIDAZOVARUVERUZ::SAVE", [&] {
        c_data& self = follow(arg.args[0]);
        auto* holder = static_cast<c_vuv_dom*>(dom_field_checked(self, "__DOM__", 1));
        auto* document = static_cast<DOMDocument*>(dom_field_checked(self, "__DOCU__", 1));
        std::string encoding = "UTF-8";
        if (c_data* e = keyword(arg, SAVE_ENCODING); keyword_set(e)) encoding = text_of(*e, 0);
        std::string path;
        c_data* string_out = nullptr;
        // A file name wins over STRING, which is then left untouched. STRING counts only if it
        // refers to a variable, since the text has to be stored there.
        if (c_data* f = keyword(arg, SAVE_FILENAME); keyword_set(f)) {
            path = full_path(text_of(*f, 0).c_str()).c_str();
        } else if (arg.keywords && SAVE_STRING < arg.n_keywords && arg.keywords[SAVE_STRING]) {
            c_data& variable = follow(arg.keywords[SAVE_STRING]);
            if (storage_is_var(variable.flags)) string_out = &variable;
        }
        const bool pretty = keyword_set(keyword(arg, SAVE_PRETTY_PRINT));
        if (keyword_set(keyword(arg, SAVE_EXPAND))) raise_error_text(E_NOTIMP, "EXPAND_ENTITY_REFERENCES");
        if (path.empty() && !string_out) return;
        DOMLSSerializer* writer = holder->implementation->createLSSerializer();
        struct s_release {
            DOMLSSerializer* w;
            ~s_release() { w->release(); }
        } release_writer{writer};
        if (pretty && writer->getDomConfig()->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            writer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        // The output keeps only the address of the target, so the target is declared first and
        // destroyed after it.
        std::unique_ptr<XMLFormatTarget> target;
        if (string_out) {
            target = std::make_unique<MemBufFormatTarget>(1023);
        } else {
            const xml_text wide = xml_transcode_to_xerces(path.data(), path.size());
            target = std::make_unique<LocalFileFormatTarget>(wide.c_str());
        }
        DOMLSOutput* output = holder->implementation->createLSOutput();
        struct s_release_output {
            DOMLSOutput* o;
            ~s_release_output() { o->release(); }
        } release_output{output};
        const xml_text wide_encoding = xml_transcode_to_xerces(encoding.data(), encoding.size());
        output->setEncoding(wide_encoding.c_str());
        output->setByteStream(target.get());
        writer->write(document, output);
        if (string_out) {
            auto* memory = static_cast<MemBufFormatTarget*>(target.get());
            // The length is passed because the bytes may contain zeros: in UTF-16 the letter A
            // already has one.
            string_out->set_string(reinterpret_cast<const char*>(memory->getRawBuffer()), uint32_t(memory->getLen()));
        }
    });
}

void sp_vuvxmldom_cleanup(c_arg& arg) {
    c_data& self = follow(arg.args[0]);
    c_data& instance = arg.heap->object_of_value(self);
    if (!instance.is_scalar() || instance.type() != STRUCT || !instance.desc()) return;
    dom_filter_destroy(self);
    auto* holder = static_cast<c_vuv_dom*>(dom_field(self, "__DOM__"));
    if (!holder) return;
    // Cleared before the release, so a second CLEANUP finds null and does not give back the same
    // count twice.
    dom_set_field(instance, "__DOM__", nullptr);
    holder->release();
}

void sp_vuvxmldom_nothing(c_arg&) {}

void sf_vuvxmldom_init(c_arg& arg) { arg.result->set_long(1); }

}  // namespace tl
