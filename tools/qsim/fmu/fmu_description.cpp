/* modelDescription.xml read with expat: the version, the token, the interface types' model
 * identifiers and the variables with their types. A document type declaration is refused, so
 * that no entity can be declared (and none expanded). */
#include <expat.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fmu_import.h"

namespace qsim::tool::fmu {
namespace {

// Turns the XML text of a model description into a Description in one pass. parseDescription hands
// a Reader to expat as user data; the element handlers fill its description and keep path, the
// stack of open elements, to know where an element sits. A handler that meets something
// unacceptable calls fail, which records the reason in error and stops the parser, and
// parseDescription looks at error before expat's own result. hostPlatform stands apart from the
// parsing and names the directory that holds this machine's binaries.
struct Reader {
    Description description;
    std::vector<std::string> path;  // the open elements
    bool inScalarVariable = false;  // FMI 2.0: the type is the child element
    std::string error;
    XML_Parser parser = nullptr;
};

const char *attribute(const XML_Char **attrs, const char *name) {
    // expat passes names and values alternately with a null at the end, so the loop steps by two
    // and stops at a null name.
    for (size_t i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], name) == 0) return attrs[i + 1];
    }
    return nullptr;
}

bool parseReference(const char *text, uint32_t &out) {
    // An empty string has to be refused here: strtoull would give 0 for it and leave end at the
    // terminator, which looks like success.
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The whole text must be a number that fits 32 bits: 4294967295 passes, 4294967296 and 12x do
    // not. The minus sign is tested because strtoull accepts one, and -0 would come out as 0.
    if (*end || errno || v > UINT32_MAX || text[0] == '-') return false;
    out = static_cast<uint32_t>(v);
    return true;
}

void fail(Reader &r, const std::string &text) {
    // The first reason wins, because expat may still deliver a few callbacks after XML_StopParser.
    if (r.error.empty()) r.error = text;
    XML_StopParser(r.parser, XML_FALSE);
}

void XMLCALL startElement(void *data, const XML_Char *name, const XML_Char **attrs) {
    Reader &r = *static_cast<Reader *>(data);
    const std::string element = name;
    const std::string parent = r.path.empty() ? "" : r.path.back();
    Description &d = r.description;
    if (r.path.empty()) {
        if (element != "fmiModelDescription") {
            fail(r, "the root element is <" + element + ">, not <fmiModelDescription>");
            return;
        }
        const char *version = attribute(attrs, "fmiVersion");
        d.fmiVersion = version ? version : "";
        // 3.0 and 3.1 both count as major 3, while version 2 is accepted only as exactly 2.0.
        if (d.fmiVersion.rfind("3.", 0) == 0)
            d.fmiMajor = 3;
        else if (d.fmiVersion == "2.0")
            d.fmiMajor = 2;
        else {
            fail(r, "fmiVersion '" + d.fmiVersion + "' is neither 3.x nor 2.0");
            return;
        }
        const char *model = attribute(attrs, "modelName");
        d.modelName = model ? model : "";
        const char *token = attribute(attrs, d.fmiMajor == 3 ? "instantiationToken" : "guid");
        if (!token || !*token) {
            fail(r, std::string("no ") + (d.fmiMajor == 3 ? "instantiationToken" : "guid"));
            return;
        }
        d.token = token;
    } else if (r.path.size() == 1 && (element == "CoSimulation" || element == "ModelExchange")) {
        const char *id = attribute(attrs, "modelIdentifier");
        if (!id || !*id) {
            fail(r, "<" + element + "> without a modelIdentifier");
            return;
        }
        (element == "CoSimulation" ? d.coSimulationIdentifier : d.modelExchangeIdentifier) = id;
    } else if (parent == "ModelVariables") {
        Variable v;
        const char *varName = attribute(attrs, "name");
        const char *causality = attribute(attrs, "causality");
        v.name = varName ? varName : "";
        v.causality = causality ? causality : "local";
        if (!parseReference(attribute(attrs, "valueReference"), v.valueReference)) {
            fail(r, "variable '" + v.name + "' has no valid valueReference");
            return;
        }
        // In FMI 3.0 the element's own name is the type, such as Float32. In FMI 2.0 the type
        // stays empty here and the first child of ScalarVariable fills it in, so Real followed by
        // Annotations leaves Real.
        if (d.fmiMajor == 3) {
            v.type = element;
        } else if (element == "ScalarVariable") {
            r.inScalarVariable = true;
        }
        d.variables.push_back(v);
    } else if (r.inScalarVariable && parent == "ScalarVariable" && !d.variables.empty() &&
               d.variables.back().type.empty()) {
        d.variables.back().type = element;
    }
    r.path.push_back(element);
}

void XMLCALL endElement(void *data, const XML_Char *) {
    Reader &r = *static_cast<Reader *>(data);
    // The flag is cleared before the pop, while the closing element is still on top of the stack.
    // The empty checks matter when the root was refused and so never pushed, since its end
    // callback can still arrive.
    if (!r.path.empty() && r.path.back() == "ScalarVariable") r.inScalarVariable = false;
    if (!r.path.empty()) r.path.pop_back();
}

void XMLCALL startDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
    fail(*static_cast<Reader *>(data), "it declares a document type, which an FMU's does not");
}

}  // namespace

Expected<Description, std::string> parseDescription(const std::string &xml) {
    if (xml.size() > INT_MAX) return std::string("modelDescription.xml is too large");
    Reader r;
    r.parser = XML_ParserCreate(nullptr);
    if (!r.parser) return std::string("cannot start the XML parser");
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, startElement, endElement);
    XML_SetStartDoctypeDeclHandler(r.parser, startDoctype);
    // The final 1 says that this is the whole document, so a truncated one is reported as an
    // error.
    const bool parsed =
        XML_Parse(r.parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    // Line number and error code live in the parser, so both are read before it is freed.
    const std::string where = "line " + std::to_string(XML_GetCurrentLineNumber(r.parser));
    const std::string syntax = parsed ? "" : XML_ErrorString(XML_GetErrorCode(r.parser));
    XML_ParserFree(r.parser);
    // A stop requested by fail also makes XML_Parse return an error, so the recorded reason has to
    // be tested before the syntax message.
    if (!r.error.empty()) return "modelDescription.xml: " + r.error + " (" + where + ")";
    if (!parsed)
        return "modelDescription.xml is not well-formed XML: " + syntax + " (" + where + ")";
    if (r.description.fmiMajor == 0) return std::string("modelDescription.xml is empty");
    return r.description;
}

// Export and import both take the directory under binaries/ from here, so they agree on it. On
// x86_64 it is x86_64-linux for FMI 3.0 and linux64 for FMI 2.0.
std::string hostPlatform(int fmiMajor) {
#if defined(__x86_64__)
    return fmiMajor == 3 ? "x86_64-linux" : "linux64";
#elif defined(__aarch64__)
    return fmiMajor == 3 ? "aarch64-linux" : "linux64";
#else
    return fmiMajor == 3 ? "unknown-linux" : "linux32";
#endif
}

}  // namespace qsim::tool::fmu
