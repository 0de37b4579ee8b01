// The symbol list read back byte by byte, its names checked against what the target's model
// code really defines, the plug-in's exports, and the diagnostic decoded back to its arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "symbol_list.h"

namespace {

// Mirrors one 32-byte entry: 8 + 8 + 4 + 4 + 8 bytes. It is a separate type so that the checks do
// not lean on the member declarations in symbol_list.h.
struct RawEntry {
    const char *text;
    uint64_t kind;
    int32_t index;
    int32_t reserved;
    const char *owner;
};

// Reads entry i through its bytes, at the offsets the simulator uses.
RawEntry readEntry(int i) {
    // Entry 2, for example, starts at byte 64 and has its owner pointer at byte 88. The index is
    // not checked, so callers must stay within 0 to 39. Copying with memcpy avoids reading the
    // bytes through a pointer of the wrong type.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(symbolList) + 32 * i;
    RawEntry e;
    std::memcpy(&e.text, bytes + 0, 8);
    std::memcpy(&e.kind, bytes + 8, 8);
    std::memcpy(&e.index, bytes + 16, 4);
    std::memcpy(&e.reserved, bytes + 20, 4);
    std::memcpy(&e.owner, bytes + 24, 8);
    return e;
}

// regex_match has to cover the whole string, so a name with a capital letter or an underscore,
// such as mr_Quillet_GetDWork, does not pass.
bool isInternalIdentifier(const std::string &s) {
    return std::regex_match(s, std::regex("[a-z0-9]{10,11}"));
}

// readEntry's stride of 32 and the loops up to 40 depend on these sizes; the whole list is 1280
// bytes.
TEST(SymbolList, LayoutIs40EntriesOf32Bytes) {
    EXPECT_EQ(sizeof symbolList, 40u * 32u);
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(&symbolList[1]) -
                  reinterpret_cast<const unsigned char *>(&symbolList[0]),
              32);
}

// The position decides what an entry must be: 0 to 25 are identifiers except for the model name at
// 19, 26 to 37 are the twelve interface names in the order given here, and 38 and 39 are the two
// file names. Moving an entry therefore fails the test even if the contents stay the same.
TEST(SymbolList, EntriesReadBackByteByByte) {
    const std::vector<std::string> interfaceNames = {
        "mr_Quillet_GetSimStateDisallowedBlocks",
        "mr_Quillet_extractBitFieldFromCellArrayWithOffset",
        "mr_Quillet_cacheBitFieldToCellArrayWithOffset",
        "mr_Quillet_restoreDataFromMxArrayWithOffset",
        "mr_Quillet_cacheDataToMxArrayWithOffset",
        "mr_Quillet_extractBitFieldFromMxArray",
        "mr_Quillet_cacheBitFieldToMxArray",
        "mr_Quillet_restoreDataFromMxArray",
        "mr_Quillet_cacheDataAsMxArray",
        "mr_Quillet_RegisterSimStateChecksum",
        "mr_Quillet_SetDWork",
        "mr_Quillet_GetDWork"};
    // Expected totals are one entry with index 0, the model name, and two without an owner, the
    // model name and the header at 38.
    int modelNameEntries = 0, ownerless = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const RawEntry e = readEntry(i);
        // Building a std::string from a null pointer is undefined, so a missing text has to end
        // the test here.
        ASSERT_NE(e.text, nullptr);
        const std::string text = e.text;
        EXPECT_EQ(e.reserved, 0);
        if (e.index == 0) ++modelNameEntries;
        if (e.owner == nullptr)
            ++ownerless;
        else
            EXPECT_STREQ(e.owner, "Quillet");

        // Tested first because 19 also lies inside the range of the next branch.
        if (i == 19) {
            EXPECT_EQ(text, "Quillet");
            EXPECT_EQ(e.kind, 17u);
            EXPECT_EQ(e.index, 0);
            EXPECT_EQ(e.owner, nullptr);
        } else if (i <= 25) {
            EXPECT_TRUE(isInternalIdentifier(text)) << text;
            // Entry 0 is the only identifier with kind 16.
            EXPECT_EQ(e.kind, i == 0 ? 16u : 17u);
            EXPECT_EQ(e.index, -1);
            EXPECT_NE(e.owner, nullptr);
        } else if (i <= 37) {
            // Entry 26 maps to the first interface name and entry 37 to the last, index 11.
            EXPECT_EQ(text, interfaceNames[i - 26]);
            EXPECT_EQ(e.kind, 20u);
            EXPECT_EQ(e.index, -1);
            EXPECT_NE(e.owner, nullptr);
        } else {
            EXPECT_EQ(text, i == 38 ? "Quillet.h" : "Quillet.c");
            EXPECT_EQ(e.kind, 13u);
            EXPECT_EQ(e.index, -1);
            if (i == 38)
                EXPECT_EQ(e.owner, nullptr);
            else
                EXPECT_NE(e.owner, nullptr);
        }
    }
    EXPECT_EQ(modelNameEntries, 1);
    EXPECT_EQ(ownerless, 2);
}

// Global symbols an object file or library defines, as nm reports them.
std::set<std::string> definedGlobals(const std::string &command) {
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen(" << command << ") failed";
        return names;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // Only lines with address, type and name are kept, so blank lines and archive member
        // headings drop out. The scan widths are each one less than the buffer, which leaves room
        // for the terminating NUL.
        char address[64], type[8], name[256];
        // Sanitizer builds add instrumentation symbols of their own.
        if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3 &&
            std::strncmp(name, "__", 2) != 0) {
            names.insert(name);
        }
    }
    // The callers send nm's error output to /dev/null, so the exit status is what shows that the
    // command itself failed.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(SymbolList, InternalIdentifiersAreExactlyTheModelCodesGlobals) {
    std::set<std::string> listed;
    for (int i = 0; i <= 25; ++i) {
        // Entry 19 is the model name and not a symbol, which leaves 25 of the 26 entries. A
        // repeated identifier would collapse in the set and make the count fall short.
        if (i != 19) listed.insert(readEntry(i).text);
    }
    EXPECT_EQ(listed.size(), 25u) << "identifiers are distinct";
    const auto defined = definedGlobals(std::string("nm -g --defined-only ") +
                                        QUILLET_MSF_MODEL_LIB + " 2>/dev/null");
    // Comparing whole sets catches both directions: a listed name that the library does not
    // define, and a defined global that is not listed.
    EXPECT_EQ(listed, defined);
}

TEST(SymbolList, PluginExportsOnlyItsTwoEntries) {
    const auto exported =
        definedGlobals(std::string("nm -D --defined-only ") + QUILLET_MSF_PLUGIN + " 2>/dev/null");
    EXPECT_EQ(exported, (std::set<std::string>{"mexFunction", "mexfilerequiredapiversion"}));
}

// ---- The diagnostic, decoded independently of how it was made. ----

std::vector<unsigned char> base64Decode(const std::string &text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    // An empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0) {
        ADD_FAILURE() << "base64 length " << text.size() << " is not a multiple of 4";
        return out;
    }
    // Four characters of six bits each make one 24-bit group, which is then cut into three bytes.
    // "Zm9v" has the values 25, 38, 61 and 47, giving 0x666F6F, or "foo".
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            uint32_t v = 0;
            if (c == '=') {
                // Padding adds zero bits but is still shifted in below, so the bytes before it
                // keep their place in the group.
                ++padding;
            } else {
                const auto at = alphabet.find(c);
                // Data after a padding character is refused too, so '=' can stand only at the end
                // of a group.
                if (at == std::string::npos || padding) {
                    ADD_FAILURE() << "bad base64 character '" << c << "'";
                    return out;
                }
                v = static_cast<uint32_t>(at);
            }
            group = (group << 6) | v;
        }
        out.push_back(static_cast<unsigned char>(group >> 16));
        // One '=' drops the last byte and two drop the last two: "Yg==" yields just 'b'.
        if (padding < 2) out.push_back(static_cast<unsigned char>(group >> 8));
        if (padding < 1) out.push_back(static_cast<unsigned char>(group));
    }
    return out;
}

// UTF-16LE bytes to text; the arguments are plain ASCII, so each unit must be below 0x80.
std::u16string utf16le(const std::vector<unsigned char> &bytes) {
    std::u16string out;
    EXPECT_EQ(bytes.size() % 2, 0u);
    // The low byte comes first, so 0x51 0x00 becomes 'Q'. The loop condition keeps an odd last
    // byte from causing a read past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

TEST(Diagnostic, ExactTextAndArgumentsDecodeBack) {
    const std::string diag = multiInstanceDiagnostic;
    const std::regex form(
        "<diag_root><diag id=\"Simulator:blocks:UserSFcnBlockDoesNotSupportMultiExecInstances\">"
        "<arguments>"
        "<arg type=\"encoded\">([A-Za-z0-9+/=]+)</arg>"
        "<arg type=\"encoded\">([A-Za-z0-9+/=]+)</arg>"
        "<arg type=\"encoded\">([A-Za-z0-9+/=]+)</arg>"
        "</arguments></diag>\n</diag_root>");
    std::smatch match;
    // The match holds iterators into diag, which is why diag is a named string that outlives it.
    // Group 0 is the whole text, so argument i is read from group i + 1.
    ASSERT_TRUE(std::regex_match(diag, match, form)) << diag;
    const std::u16string expected[3] = {u"Quillet/Block Builder", u"<__iiSS__></__iiSS__>",
                                        u"<__iterBlk__></__iterBlk__>"};
    for (int i = 0; i < 3; ++i) {
        const std::u16string decoded = utf16le(base64Decode(match[i + 1].str()));
        // back() and size() - 1 below are only valid for a string that is not empty.
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(decoded.back(), u'\0') << "argument " << i << " ends with one NUL";
        EXPECT_EQ(decoded.substr(0, decoded.size() - 1), expected[i]) << "argument " << i;
        EXPECT_EQ(decoded.find(u'\0'), decoded.size() - 1) << "exactly one NUL";
    }
    // The pattern above already requires a line feed, so equal first and last positions mean
    // exactly one.
    EXPECT_EQ(diag.find('\n'), diag.rfind('\n')) << "one line feed only";
}

// The three inputs cover each way a group can end: no padding, two padding characters and one, for
// 6, 4 and 5 bytes.
TEST(Diagnostic, Base64ReaderReadsKnownVectors) {
    // Guards the test's own base64 reader: the RFC 4648 examples.
    EXPECT_EQ(base64Decode("Zm9vYmFy"), (std::vector<unsigned char>{'f', 'o', 'o', 'b', 'a', 'r'}));
    EXPECT_EQ(base64Decode("Zm9vYg=="), (std::vector<unsigned char>{'f', 'o', 'o', 'b'}));
    EXPECT_EQ(base64Decode("Zm9vYmE="), (std::vector<unsigned char>{'f', 'o', 'o', 'b', 'a'}));
}

}  // namespace
