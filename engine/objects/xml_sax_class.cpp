/*
 * Runs a Xerces SAX2 reader on behalf of a language object and turns the reader's events into
 * calls of that object's methods. A native handler holds the settings and the parse state; the
 * init routine builds it and attaches it to the object, and the property, parse and stop routines
 * fetch it from there. An event finds its method through a cache, converts its texts to engine
 * cells and makes the call. A halt flag or a saved exception ends the parse by a thrown marker,
 * and what a callback raised is raised again after the reader has returned. Init has to come
 * before the other operations.
 */
#include "objects/xml_sax_class.h"

#include "convert/cell_access.h"
#include "convert/struct_tags.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/keyword_match.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "host/host_files.h"
#include "objects/class_def.h"
#include "objects/heap.h"
#include "objects/xml_platform.h"

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

namespace tl {

XERCES_CPP_NAMESPACE_USE
using routine_args::follow;


namespace {

// The same list file is expanded three times here, into these indexes, the method names and the
// skippable flags. One shared order is what lets a single index address all three and the
// handler's cache.
enum e_sax_callback : int32_t {
#define TL_SAX_CALLBACK(name, skippable) SAX_##name,
#include "objects/xml_sax_callbacks.def"
#undef TL_SAX_CALLBACK
    SAX_CALLBACK_COUNT
};

constexpr const char* callback_names[] = {
#define TL_SAX_CALLBACK(name, skippable) #name,
#include "objects/xml_sax_callbacks.def"
#undef TL_SAX_CALLBACK
};

// method_of reads this flag to decide whether a method inherited unchanged from the base class may
// be left uncalled.
constexpr bool callback_skippable[] = {
#define TL_SAX_CALLBACK(name, skippable) skippable != 0,
#include "objects/xml_sax_callbacks.def"
#undef TL_SAX_CALLBACK
};

// Indexes and names again come from one list, so the position that the abbreviation matcher
// returns can be used directly as a PROP_ value.
enum e_sax_property : int32_t {
#define TL_SAX_PROPERTY(name) PROP_##name,
#include "objects/xml_sax_properties.def"
#undef TL_SAX_PROPERTY
    PROP_COUNT
};

constexpr const char* property_names[] = {
#define TL_SAX_PROPERTY(name) #name,
#include "objects/xml_sax_properties.def"
#undef TL_SAX_PROPERTY
};

// The property names as engine texts, which the abbreviation matcher reads.
struct s_property_texts {
    const char* names[PROP_COUNT];
    s_property_texts() {
        for (int32_t i = 0; i < PROP_COUNT; ++i) names[i] = global_symbols->intern_cstr(property_names[i], true);
    }
};

// Thrown through the reader to end a parse; the error or signal that caused it, if any, waits in
// the handler.
struct s_sax_halt {};

class c_vuv_sax;
// Holds each handler from its constructor to its destructor, so that those still alive at platform
// teardown can be found and deleted.
std::unordered_set<c_vuv_sax*> live_parsers;
void release_all_parsers();

// One handler belongs to one language object: init hands it over and CLEANUP takes it back. While
// a parse runs, the same object serves as the reader's content, error, lexical, declaration and
// DTD handler and as its entity resolver.
class c_vuv_sax final : public DefaultHandler {
public:
    c_machine* machine = nullptr;
    c_data self;  // a counted reference to the language object while a parse runs
    int32_t initialised = 0;
    // Set by STOPPARSING and CLEANUP, read before each content event, and cleared at both ends of
    // a parse.
    int32_t halt = 0;
    // The class of the instance given to init, from which method lookups start, so that a
    // subclass's overrides are found.
    int32_t class_index = -1;
    // For each callback, -1 means not looked up yet, 0 means nothing to call, and a positive value
    // is the method's index.
    int32_t cache[SAX_CALLBACK_COUNT];
    std::string filename, parser_uri, parser_publicid;
    int32_t location[2] = {0, 0};
    int32_t schema_checking = 0;
    // Ranges from 0 to 2; sax_parse turns it into reader features. The starting value 1 is the one
    // that init also stores in the instance's field.
    int32_t validation_mode = 1;
    uint8_t namespaces = 0;
    // True while the reader may be on the call stack. CLEANUP reads it to choose between deleting
    // the handler at once and leaving that to the end of the parse.
    bool parsing = false;
    bool doomed = false;  // CLEANUP came during the parse: deleted once the reader is gone
    // What a callback raised, kept here while the halt marker unwinds the reader.
    std::exception_ptr pending;

    c_vuv_sax() {
        self.init();
        // Each handler takes one hold on the XML platform here and gives it back in its
        // destructor, so the two must stay paired.
        xml_platform_acquire();
        live_parsers.insert(this);
        xml_platform_on_teardown(release_all_parsers);
        // The mark is -1 and not 0, because 0 is already a finished answer: no method to call.
        for (int32_t& c : cache) c = -1;
    }
    ~c_vuv_sax() override {
        self.undef();
        live_parsers.erase(this);
        xml_platform_release();
    }
    // A copy would give back a platform hold it never took and would be missing from the live set,
    // so copying is ruled out.
    c_vuv_sax(const c_vuv_sax&) = delete;
    c_vuv_sax& operator=(const c_vuv_sax&) = delete;

    // ---- content ----
    void characters(const XMLCh* const chars, const XMLSize_t length) override {
        // The length comes with the characters and has to be passed on, since the end of the text
        // is not marked by a zero. One run of text may also arrive in several such events.
        text_event(SAX_CHARACTERS, chars, length);
    }
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override {
        text_event(SAX_IGNORABLEWHITESPACE, chars, length);
    }
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override {
        // The order inside the braces is the order in which the language method receives its
        // arguments; the other events with several texts work the same way.
        texts_event(SAX_PROCESSINGINSTRUCTION, {target, data});
    }
    // An empty list still calls the method, with no arguments beyond the object itself.
    void startDocument() override { texts_event(SAX_STARTDOCUMENT, {}); }
    void endDocument() override { texts_event(SAX_ENDDOCUMENT, {}); }
    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const Attributes& attrs) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override {
        texts_event(SAX_ENDELEMENT, {uri, localname, qname});
    }
    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override {
        texts_event(SAX_STARTPREFIXMAPPING, {prefix, uri});
    }
    void endPrefixMapping(const XMLCh* const prefix) override { texts_event(SAX_ENDPREFIXMAPPING, {prefix}); }
    void skippedEntity(const XMLCh* const name) override { texts_event(SAX_SKIPPEDENTITY, {name}); }
    // ---- DTD ----
    void notationDecl(const XMLCh* const name, const XMLCh* const public_id, const XMLCh* const system_id) override {
        texts_event(SAX_NOTATIONDECL, {name, public_id, system_id});
    }
    void unparsedEntityDecl(const XMLCh* const name, const XMLCh* const public_id, const XMLCh* const system_id,
                            const XMLCh* const notation) override {
        texts_event(SAX_UNPARSEDENTITYDECL, {name, public_id, system_id, notation});
    }
    // ---- lexical ----
    void comment(const XMLCh* const chars, const XMLSize_t length) override { text_event(SAX_COMMENT, chars, length); }
    void startCDATA() override { texts_event(SAX_STARTCDATA, {}); }
    void endCDATA() override { texts_event(SAX_ENDCDATA, {}); }
    void startDTD(const XMLCh* const name, const XMLCh* const public_id, const XMLCh* const system_id) override {
        texts_event(SAX_STARTDTD, {name, public_id, system_id});
    }
    void endDTD() override { texts_event(SAX_ENDDTD, {}); }
    void startEntity(const XMLCh* const name) override { texts_event(SAX_STARTENTITY, {name}); }
    void endEntity(const XMLCh* const name) override { texts_event(SAX_ENDENTITY, {name}); }
    // ---- declarations ----
    void elementDecl(const XMLCh* const name, const XMLCh* const model) override {
        texts_event(SAX_ELEMENTDECL, {name, model});
    }
    void attributeDecl(const XMLCh* const element, const XMLCh* const attribute, const XMLCh* const type,
                       const XMLCh* const mode, const XMLCh* const value) override {
        texts_event(SAX_ATTRIBUTEDECL, {element, attribute, type, mode, value});
    }
    void internalEntityDecl(const XMLCh* const name, const XMLCh* const value) override {
        texts_event(SAX_INTERNALENTITYDECL, {name, value});
    }
    void externalEntityDecl(const XMLCh* const name, const XMLCh* const public_id,
                            const XMLCh* const system_id) override {
        texts_event(SAX_EXTERNALENTITYDECL, {name, public_id, system_id});
    }
    // ---- errors ----
    void error(const SAXParseException& e) override { report_event(SAX_ERROR, e); }
    void fatalError(const SAXParseException& e) override { report_event(SAX_FATALERROR, e); }
    void warning(const SAXParseException& e) override { report_event(SAX_WARNING, e); }
    // External entities and DTDs are never fetched: each reads as empty.
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override { return xml_empty_input(); }

private:
    int32_t method_of(int32_t index);
    void call(int32_t method, int32_t n, c_data* const* values);
    // Stopping is cooperative: the flag takes effect at the next content event, so the callback
    // that set it first runs to its end.
    void check_halt() {
        if (halt) throw s_sax_halt{};
    }
    void text_event(int32_t index, const XMLCh* chars, XMLSize_t length);
    void texts_event(int32_t index, std::initializer_list<const XMLCh*> texts);
    void report_event(int32_t index, const SAXParseException& e);
};

void release_all_parsers() {
    // The loop works on a copy because each deletion erases the handler from live_parsers, which
    // would invalidate an iterator over the set itself.
    const std::unordered_set<c_vuv_sax*> left = live_parsers;
    for (c_vuv_sax* sax : left) {
        // This has to precede the delete, as the destructor calls undef() on the same cell and
        // must find no reference left to give back.
        sax->self.forget();  // the heap is gone already
        delete sax;
    }
}

// Gives the method to call for a callback, or 0 for none, and looks it up once per handler. The
// answer stays for the handler's life, so a method defined after the first such event is not
// noticed.
int32_t c_vuv_sax::method_of(int32_t index) {
    int32_t& entry = cache[index];
    if (entry != -1) return entry;
    const char* name = global_symbols->intern_cstr(callback_names[index], true);
    int32_t inherited = 0;
    int32_t found = machine->find_method(class_index, name, routine_kind_procedure, inherited, true);
    // Looks the same name up again from the base class. If both searches give, say, 57, the
    // subclass has no override and the entry becomes 0, so later events return before any text is
    // converted. With 80 against 57 the override 80 is kept.
    if (found > 0 && callback_skippable[index]) {
        const int64_t base = class_index_by_name("ZUDAVEZORAR");
        // When the base class is not found, -1 cannot equal a positive index, so the method is
        // still called.
        const int32_t builtin =
            base >= 0 ? machine->find_method(int32_t(base), name, routine_kind_procedure, inherited, true) : -1;
        if (found == builtin) found = 0;
    }
    entry = found > 0 ? found : 0;
    return entry;
}

// Calls a language method from inside the reader. Whatever the method throws is saved in pending
// and replaced by s_sax_halt, which passes through the reader to the catch in sax_parse; the
// original is raised again there.
void c_vuv_sax::call(int32_t method, int32_t n, c_data* const* values) {
    try {
        machine->call_method_procedure(method, self, n, values);
    } catch (...) {
        pending = std::current_exception();
        throw s_sax_halt{};
    }
}

void c_vuv_sax::text_event(int32_t index, const XMLCh* chars, XMLSize_t length) {
    // The halt check comes before the lookup, so that a stop also takes effect at an event for
    // which the object has no method.
    check_halt();
    const int32_t method = method_of(index);
    if (method == 0) return;
    s_scoped_cell text;
    xml_string_cell(chars, length, text.cell);
    c_data* values[] = {&text.cell};
    call(method, 1, values);
}

// Passes a list of zero to five texts as separate string arguments. Five is the size of both
// arrays below and is needed by attributeDecl; an event with more texts would write past their
// ends, so it would need larger ones.
void c_vuv_sax::texts_event(int32_t index, std::initializer_list<const XMLCh*> texts) {
    check_halt();
    const int32_t method = method_of(index);
    if (method == 0) return;
    s_scoped_cell cells[5];
    c_data* values[5];
    int32_t n = 0;
    for (const XMLCh* t : texts) {
        xml_string_cell(t, cells[n].cell);
        values[n] = &cells[n].cell;
        ++n;
    }
    call(method, n, values);
}

void c_vuv_sax::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                             const Attributes& attrs) {
    check_halt();
    const int32_t method = method_of(SAX_STARTELEMENT);
    if (method == 0) return;
    s_scoped_cell cells[5];
    xml_string_cell(uri, cells[0].cell);
    xml_string_cell(localname, cells[1].cell);
    xml_string_cell(qname, cells[2].cell);
    c_data* values[5] = {&cells[0].cell, &cells[1].cell, &cells[2].cell, &cells[3].cell, &cells[4].cell};
    // The attributes travel as two parallel string vectors, names in cell 3 and values in cell 4.
    // An element with x="1" and y="2" gives n = 2, names x, y and values 1, 2.
    const XMLSize_t n = attrs.getLength();
    if (n > 0) {
        cells[3].cell.make_vector(STRING, int64_t(n), false);
        cells[4].cell.make_vector(STRING, int64_t(n), false);
        auto* names = static_cast<c_string<32>*>(cells[3].cell.address());
        auto* texts = static_cast<c_string<32>*>(cells[4].cell.address());
        // One buffer serves all the conversions, which is why each text is assigned to its vector
        // element before the next one is transcoded.
        std::string s;
        for (XMLSize_t i = 0; i < n; ++i) {
            xml_transcode_to_engine(attrs.getLocalName(i), s);
            names[i].assign(s.data(), uint32_t(s.size()));
            xml_transcode_to_engine(attrs.getValue(i), s);
            texts[i].assign(s.data(), uint32_t(s.size()));
        }
    }
    // Without attributes the method gets just three arguments and cells 3 and 4 stay unused, so an
    // override must be ready for both call shapes.
    call(method, n > 0 ? 5 : 3, values);
}

// Unlike the content events, this one does not test the halt flag, so a problem that the reader
// reports after a stop request still reaches its method.
void c_vuv_sax::report_event(int32_t index, const SAXParseException& e) {
    const int32_t method = method_of(index);
    if (method == 0) return;
    s_scoped_cell cells[4];
    // System id, line, column and message, in the order in which sp_zudavezorar_report reads its
    // arguments 1 to 4.
    xml_string_cell(e.getSystemId(), cells[0].cell);
    cells[1].cell.set_long(int32_t(e.getLineNumber()));
    cells[2].cell.set_long(int32_t(e.getColumnNumber()));
    xml_string_cell(e.getMessage(), cells[3].cell);
    c_data* values[] = {&cells[0].cell, &cells[1].cell, &cells[2].cell, &cells[3].cell};
    call(method, 4, values);
}

// ---- the object ---------------------------------------------------------------------------------

c_data& instance_of(c_arg& arg) { return arg.heap->object_of_value(follow(arg.args[0])); }

// The way in for the property routines, PARSEFILE and STOPPARSING: a handler that init has not
// completed raises E_NOTINIT. CLEANUP does not use it, since it must also accept an object without
// a handler.
c_vuv_sax* native_of(c_arg& arg) {
    auto* sax = static_cast<c_vuv_sax*>(sax_get(follow(arg.args[0]), false));
    if (!sax->initialised) raise_error(E_NOTINIT);
    return sax;
}

// Finds the field by name at run time, so it does not depend on where a subclass's structure
// places it. A missing field is an internal error, as the tag names come from this code and not
// from the user.
void store_field(c_data& instance, const char* tag, c_data& value) {
    const int32_t t = instance.desc()->tag_index(global_symbols->intern_cstr(tag, true));
    if (t < 0) raise_error_text(E_INTERN, "SAX parser field missing");
    store_tag(instance, uint32_t(t), value);
}

// Changes the letters a to z alone and leaves other bytes as they are; a null pointer gives an
// empty string.
std::string upper(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Accepts abbreviated names. With strict, an unknown or ambiguous name raises; without it the
// matcher's code is returned, and set_property lets that fall to its default case.
int32_t find_property(const std::string& name, bool strict) {
    // The temporary name table lives until the end of this full expression, which is long enough
    // because the matcher returns a number and not a pointer into it.
    const int32_t p = match_keyword_abbreviation(name.c_str(), uint32_t(name.size()), s_property_texts().names, PROP_COUNT);
    if (p == keyword_no_match && strict) raise_error_text(E_KEYNO, name.c_str());
    if (p == keyword_ambiguous && strict) raise_error_text(E_KEYAMB, name.c_str());
    return p;
}

// Checks in order that the value is defined, has a type that can be read as one integer, and lies
// in 0 to 2. So 2 passes and 3 raises E_RANGE.
int32_t mode_value(c_data& value) {
    if (!value.is_defined()) raise_error_cell(E_UNDEF, &value);
    if (value.type() == STRUCT || value.type() == POINTER || value.type() == OBJREF || value.type() == COMPLEX ||
        value.type() == DCOMPLEX)
        raise_error_cell(E_NUMSTR, &value);
    const int32_t v = to_i4_strict(value, 0);
    if (v < 0 || v > 2) raise_error_cell(E_RANGE, &value);
    return v;
}

void set_property(c_vuv_sax& sax, const std::string& name, c_data& value, bool strict) {
    const int32_t p = find_property(name, strict);
    switch (p) {
    case PROP_NAMESPACE_PREFIXES: {
        if (!value.is_defined()) raise_error_cell(E_UNDEF, &value);
        if (value.type() != STRING) raise_error_cell(E_STRING, &value);
        const c_string<32>* s = string_arg(value, 0);
        // Only whether the text is empty counts, not what it says. The resulting 0 or 1 switches
        // the reader's namespace processing in sax_parse.
        sax.namespaces = s && s->length() > 0 ? 1 : 0;
        break;
    }
    // mode_value raises before the assignment happens, so a rejected value leaves the earlier
    // setting in place. The same holds for the next case.
    case PROP_SCHEMA_CHECKING: sax.schema_checking = mode_value(value); break;
    case PROP_VALIDATION_MODE: sax.validation_mode = mode_value(value); break;
    default: break;  // the others are accepted and change nothing
    }
}

void get_property(c_vuv_sax& sax, const std::string& name, c_data& out) {
    // The lookup is strict here, so a misspelled keyword raises instead of leaving the caller's
    // variable quietly unchanged.
    switch (find_property(name, true)) {
    case PROP_FILENAME: out.set_string(sax.filename.data(), uint32_t(sax.filename.size())); break;
    case PROP_NAMESPACE_PREFIXES:
        out.set_byte(sax.namespaces);
        out.put_logical(sax.namespaces);
        break;
    case PROP_PARSER_LOCATION: {
        out.make_vector(LONG, 2, false);
        auto* v = static_cast<int32_t*>(out.address());
        v[0] = sax.location[0];
        v[1] = sax.location[1];
        break;
    }
    case PROP_PARSER_PUBLICID: out.set_string(sax.parser_publicid.data(), uint32_t(sax.parser_publicid.size())); break;
    case PROP_PARSER_URI: out.set_string(sax.parser_uri.data(), uint32_t(sax.parser_uri.size())); break;
    case PROP_SCHEMA_CHECKING: out.set_long(sax.schema_checking); break;
    case PROP_VALIDATION_MODE: out.set_long(sax.validation_mode); break;
    default: break;  // _EXTRA writes nothing
    }
}

enum e_source : int32_t { SOURCE_FILE = 0, SOURCE_URL = 1, SOURCE_TEXT = 2 };

// Builds a fresh reader and input source for one parse, runs them with the handler attached, and
// then reports how it ended: a Xerces error and a callback's error are raised, while a plain stop
// returns normally.
void sax_parse(c_vuv_sax& sax, c_data& object, const std::string& text, int32_t source_kind) {
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    // Mode 0 turns validation off. The other two rely on the reader's default of validation on:
    // dynamic true validates only documents that name a grammar, and dynamic false validates them
    // regardless.
    if (sax.validation_mode == 0) {
        reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    } else if (sax.validation_mode == 1) {
        reader->setFeature(XMLUni::fgXercesDynamic, true);
    } else {
        reader->setFeature(XMLUni::fgXercesDynamic, false);
    }
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, sax.namespaces != 0);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setProperty(XMLUni::fgXercesSecurityManager, xml_security_manager());
    // The reader keeps these as plain pointers and does not own the handler, so it has to be
    // destroyed before the handler is.
    reader->setContentHandler(&sax);
    reader->setErrorHandler(&sax);
    reader->setLexicalHandler(&sax);
    reader->setDeclarationHandler(&sax);
    reader->setDTDHandler(&sax);
    reader->setEntityResolver(&sax);

    std::unique_ptr<InputSource> source;
    if (source_kind == SOURCE_FILE) {
        const c_host_text path = full_path(text.c_str());
        const xml_text wide = xml_transcode_to_xerces(path.c_str(), path.length());
        source = std::make_unique<LocalFileInputSource>(wide.c_str());
    } else if (source_kind == SOURCE_URL) {
        const xml_text wide = xml_transcode_to_xerces(text.data(), text.size());
        source = std::make_unique<URLInputSource>(XMLURL(wide.c_str()));
    } else {
        // A parse from memory has no file name, so this text becomes its system id and shows up as
        // the file in the built-in error report.
        static const XMLCh null_id[] = {'n', 'u', 'l', 'l', 0};
        // The source reads straight from the bytes of text without copying them, and false leaves
        // their ownership with the caller. The string must therefore stay alive and unchanged
        // until the parse is over.
        source = std::make_unique<MemBufInputSource>(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                                     null_id, false);
    }

    // Its destructor restores the idle state on each way out from here on, a raised error
    // included. Until it exists, parsing has not been set and the object reference has not been
    // taken.
    struct s_parse_end {
        c_vuv_sax& sax;
        std::unique_ptr<SAX2XMLReader>& reader;
        std::unique_ptr<InputSource>& source;
        ~s_parse_end() {
            // The reader goes first because it still points to the handler, and the input source
            // follows it.
            reader.reset();
            source.reset();
            sax.halt = 0;
            sax.parsing = false;
            sax.self.undef();
            // CLEANUP has already detached a doomed handler from its object, so this is the place
            // that deletes it. The delete stands last because no member may be touched afterwards.
            if (sax.doomed) delete &sax;
        }
    } end{sax, reader, source};
    // Flag and object reference are set before the reader starts: a callback may run CLEANUP,
    // which tests parsing, and call() passes self to each method.
    sax.parsing = true;
    sax.self.assign(object);
    // Clearing both drops what an earlier run left, so a STOPPARSING issued between two parses
    // does not stop the next one.
    sax.halt = 0;
    sax.pending = nullptr;
    try {
        reader->parse(*source);
    } catch (const SAXParseException& e) {
        raise_xerces_message(e.getMessage());
    } catch (const XMLException& e) {
        raise_xerces_message(e.getMessage());
    } catch (...) {
        // STOPPARSING's halt, or the error of a callback, which is raised again below.
    }
    if (sax.pending) {
        // The exception moves to a local first, because the handler itself may be deleted while
        // the function unwinds. After a plain STOPPARSING pending is empty and the function simply
        // returns.
        std::exception_ptr error = sax.pending;
        sax.pending = nullptr;
        std::rethrow_exception(error);
    }
}


}  // namespace

void sf_zudavezorar_init(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_ZUDAVEZORAR::INIT");
    // The handler stays in this local owner until it is complete, so a bad keyword value that
    // raises below also frees it, and the object never sees it half set up.
    auto sax = std::make_unique<c_vuv_sax>();
    xml_platform_setup(0);
    c_data& instance = instance_of(arg);
    s_scoped_cell one;
    one.cell.set_long(1);
    store_field(instance, "VALIDATION_MODE", one.cell);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        c_data& value = follow(arg.keywords[k]);
        // An undefined keyword value is passed over here and leaves the default, whereas
        // SETPROPERTY passes it on and gets E_UNDEF for the properties that check it.
        if (!value.is_defined()) continue;
        set_property(*sax, upper(arg.keyword_names[k]), value, true);
    }
    sax->machine = arg.machine;
    sax->initialised = 1;
    sax->class_index = int32_t(instance.desc()->id);
    // Ownership passes to the object here, after machine and class_index are set, since method_of
    // needs both.
    sax_set(follow(arg.args[0]), sax.release());
    arg.result->set_int(1);
}

void sp_zudavezorar_cleanup(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZUDAVEZORAR::CLEANUP");
    c_data& self = follow(arg.args[0]);
    auto* sax = static_cast<c_vuv_sax*>(sax_get(self, true));
    // Nothing attached means nothing to do, so a second CLEANUP on the same object returns
    // quietly.
    if (!sax) return;
    // Detached before it is deleted or doomed, so that later calls on the object cannot reach the
    // old handler.
    sax_set(self, nullptr);
    if (sax->parsing) {
        // Destroyed from one of its own callbacks: the parse stops, the reader goes first.
        sax->halt = 1;
        // The deletion is left to the end of sax_parse, because the reader is still running
        // further up the call stack.
        sax->doomed = true;
        return;
    }
    delete sax;
}

void sp_zudavezorar_getproperty(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZUDAVEZORAR::GETPROPERTY");
    c_vuv_sax& sax = *native_of(arg);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        // Here the keywords are outputs: the name picks the property, and the caller's variable
        // behind it receives the value.
        get_property(sax, upper(arg.keyword_names[k]), follow(arg.keywords[k]));
    }
}

void sp_zudavezorar_setproperty(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZUDAVEZORAR::SETPROPERTY");
    c_vuv_sax& sax = *native_of(arg);
    for (int32_t k = 0; k < arg.n_keywords; ++k) {
        if (!arg.keywords || !arg.keywords[k] || !arg.keyword_names || !arg.keyword_names[k]) continue;
        const std::string name = upper(arg.keyword_names[k]);
        c_data& value = follow(arg.keywords[k]);
        // These two names carry a structure whose tags are taken as further properties. With a tag
        // SCHEMA_CHECKING = 2 and one that matches no property, _EXTRA sets schema_checking to 2
        // and ignores the other, while _STRICT_EXTRA raises E_KEYNO for it.
        if (name != "_EXTRA" && name != "_STRICT_EXTRA") {
            set_property(sax, name, value, true);
            continue;
        }
        // Anything but a structure under these names is ignored without an error.
        if (!value.is_defined() || value.type() != STRUCT || !value.desc()) continue;
        c_struct_desc& d = *value.desc();
        for (uint32_t t = 0; t < d.n_tags; ++t) {
            s_scoped_cell tag;
            get_tag(value, t, tag.cell);
            set_property(sax, upper(d.tag_name(t)), tag.cell, name == "_STRICT_EXTRA");
        }
    }
}

void sp_zudavezorar_parsefile(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZUDAVEZORAR::PARSEFILE");
    c_vuv_sax& sax = *native_of(arg);
    c_data& source = follow(arg.args[1]);
    // Errors name argument 2 because the object itself is argument 1. Type and count are checked
    // before anything is stored or parsed.
    if (!source.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (source.type() != STRING) raise_error_arg(E_STRING, 2);
    if (source.n_elements() != 1) raise_error_arg(E_SCALAR, 2);
    c_data& instance = instance_of(arg);
    store_field(instance, "FILENAME", source);
    const int32_t which = routine_args::exclusive_keyword_pair(arg, 0, 1);
    const c_string<32>* text = string_arg(source, 2);
    // The text is copied because callbacks run language code that may change the caller's
    // variable, while a parse from memory goes on reading these bytes. A null text becomes an
    // empty one.
    const std::string body = text ? std::string(text->text(), text->length()) : std::string();
    // The first keyword of the pair selects a URL and the second a text in memory; with neither,
    // the argument is a file path.
    sax_parse(sax, follow(arg.args[0]), body, which == 1 ? SOURCE_URL : which == 2 ? SOURCE_TEXT : SOURCE_FILE);
}

void sp_zudavezorar_stopparsing(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_ZUDAVEZORAR::STOPPARSING");
    native_of(arg)->halt = 1;
}

// Raises E_SAX with a line such as "File: a.xml, line: 3, column: 7 :: message". When it runs as a
// callback, call() saves that error and PARSEFILE raises it, so a reported problem ends the parse
// unless a subclass overrides the method.
void sp_zudavezorar_report(c_arg& arg) {
    const c_string<32>* system_id = string_arg(follow(arg.args[1]), 2);
    const int32_t line = to_i4_strict(follow(arg.args[2]), 3);
    const int32_t column = to_i4_strict(follow(arg.args[3]), 4);
    const c_string<32>* message = string_arg(follow(arg.args[4]), 5);
    std::string text = "File: ";
    if (system_id) text.append(system_id->text(), system_id->length());
    text.append(", line: ").append(std::to_string(line));
    text.append(", column: ").append(std::to_string(column));
    text.append(" :: ");
    if (message) text.append(message->text(), message->length());
    // Long messages are cut from the end to 255 bytes, so the file and position at the front are
    // the part most likely to remain.
    if (text.size() > 255) text.resize(255);
    raise_error_text(E_SAX, text.c_str());
}

void sp_zudavezorar_default(c_arg&) {}

}  // namespace tl
