// The HTML report of qsim verify in a real browser (headless Chromium): the page renders, the
// verdict is the first heading and shows in its colour at the top, the plots are drawn. Without
// Chromium the test skips, unless CI is set: there it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "qsim_runner.h"
#include "temp_folder.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using qsim::analysis::testing::read_file;
using qsim::analysis::testing::run_qsim;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

const fs::path kFlippedDir = FLIPPED_PLUGIN_DIR;
constexpr int kWidth = 1200, kHeight = 3200;  // the whole report fits

std::optional<fs::path> findChromium() {
    for (const char *name : {"chromium", "chromium-browser"}) {
        const char *path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin";
        for (std::size_t start = 0; start <= dirs.size();) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
            start = end + 1;
        }
    }
    return std::nullopt;
}

// Runs headless Chromium on the page with a fresh profile; its standard output, or nullopt when
// it failed or did not end within the time allowed (then it and its helpers are killed).
std::optional<std::string> chromium(const fs::path &browser, const fs::path &profile,
                                    const fs::path &page, const std::string &what) {
    std::vector<std::string> args = {
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--user-data-dir=" + profile.string(),
        "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight),
        what};
    // Its sandbox cannot start for root; any other user keeps it.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + page.string());
    auto child = robustness::ChildProcess::spawn(browser, args, {}, {.ownProcessGroup = true});
    if (!child) return std::nullopt;
    const bool ended = child->waitExit(std::chrono::seconds(90));
    kill(-child->pid(), SIGKILL);  // helpers of its own group, if any outlived it
    if (!ended || child->exitCode() != 0) {
        ADD_FAILURE() << "chromium " << what << (ended ? " failed: " : " did not end: ")
                      << child->err().substr(0, 2000);
        return std::nullopt;
    }
    return child->out();
}

struct Png {
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;             // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels;  // rows top to bottom, no filter bytes
};

std::uint32_t bigEndian(const std::string &s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<unsigned char>(s[at + 3]);
}

// An 8-bit RGB or RGBA PNG without interlacing, as Chromium writes its screenshots.
std::optional<Png> decodePng(const std::string &file) {
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    Png png;
    std::string compressed;
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::uint32_t length = bigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) return std::nullopt;
        const std::string data = file.substr(at + 8, length);
        if (type == "IHDR") {
            png.width = bigEndian(data, 0);
            png.height = bigEndian(data, 4);
            if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0)
                return std::nullopt;
            png.channels = data[9] == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            compressed += data;
        }
        at += 12 + length;
    }
    const std::size_t stride = std::size_t{png.width} * png.channels;
    std::vector<std::uint8_t> raw((stride + 1) * png.height);
    uLongf size = raw.size();
    if (png.channels == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef *>(compressed.data()),
                   compressed.size()) != Z_OK ||
        size != raw.size())
        return std::nullopt;
    png.pixels.resize(stride * png.height);
    for (std::size_t y = 0; y < png.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t *in = &raw[y * (stride + 1) + 1];
        std::uint8_t *out = &png.pixels[y * stride];
        const std::uint8_t *up = y > 0 ? out - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= png.channels ? out[x - png.channels] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x >= png.channels ? up[x - png.channels] : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            if (filter > 4) return std::nullopt;
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return png;
}

// Pixels within a few steps of the colour "#rrggbb" in rows [top, bottom).
std::size_t pixelsOf(const Png &png, std::uint32_t rgb, std::uint32_t top, std::uint32_t bottom) {
    std::size_t n = 0;
    for (std::uint32_t y = top; y < bottom && y < png.height; ++y) {
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t *p = &png.pixels[(std::size_t{y} * png.width + x) * png.channels];
            const int dr = p[0] - static_cast<int>(rgb >> 16 & 255);
            const int dg = p[1] - static_cast<int>(rgb >> 8 & 255);
            const int db = p[2] - static_cast<int>(rgb & 255);
            if (std::abs(dr) <= 6 && std::abs(dg) <= 6 && std::abs(db) <= 6) ++n;
        }
    }
    return n;
}

struct Case {
    const char *name;
    bool flipped;       // the plug-in folder with the wrong Orrery
    const char *word;   // PASS or FAIL
    std::uint32_t rgb;  // the verdict's background colour
};

TEST(QsimReportInBrowser, RendersWithTheVerdictFirstInItsColourAndThePlotsDrawn) {
    SKIP_UNLESS_BUILT();
    const std::optional<fs::path> browser = findChromium();
    if (!browser) {
        SKIP_OR_FAIL_IN_CI(
            "chromium is not installed (scripts/install-deps.sh): the report is "
            "not checked in a browser");
    }
    for (const Case &c :
         {Case{"pass", false, "PASS", 0x1a7f37}, Case{"fail", true, "FAIL", 0xcf222e}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // 500 steps over [-3, 3], with u = 1 (where the wrong Orrery differs) at ten of them.
        std::ofstream input(dir.path() / "u.csv");
        input << "t,u\n";
        for (int k = 0; k < 500; ++k)
            input << k << "e-3," << (k >= 300 && k < 310 ? 1.0 : -3.0 + 6.0 * k / 499) << "\n";
        input.close();
        std::vector<std::string> args = {"verify",       "--input", "u.csv",    "--no-plot",
                                         "--output-dir", "out",     "--report", "rep"};
        if (c.flipped) args.insert(args.end(), {"--plugin-dir", kFlippedDir.string()});
        ProcessResult r = run_qsim(args, dir.path());
        ASSERT_EQ(r.exitCode, c.flipped ? 1 : 0) << r.err;
        const fs::path page = dir.path() / "rep" / "report.html";

        // The page as the browser built it: the verdict is its first heading; three plots with
        // their lines; no image that could be broken.
        std::optional<std::string> dom =
            chromium(*browser, dir.path() / "profile-dom", page, "--dump-dom");
        ASSERT_TRUE(dom);
        std::smatch heading;
        ASSERT_TRUE(std::regex_search(*dom, heading, std::regex("<h[1-6][^>]*>([^<]*)<")));
        EXPECT_EQ(heading[1].str(), c.word) << heading[0].str();
        EXPECT_NE(heading[0].str().find("class=\"verdict"), std::string::npos) << heading[0].str();
        std::ptrdiff_t svgs = 0, paths = 0;
        for (auto it = dom->find("<svg"); it != std::string::npos; it = dom->find("<svg", it + 1))
            ++svgs;
        for (auto it = dom->find("<path"); it != std::string::npos; it = dom->find("<path", it + 1))
            ++paths;
        EXPECT_EQ(svgs, 3);
        EXPECT_GE(paths, 9) << "the lines of the plots";
        EXPECT_EQ(dom->find("<img"), std::string::npos);

        // The picture: a PNG of the whole page, the verdict's colour filling the top, the
        // plots' colours further down.
        const fs::path shot = dir.path() / "shot.png";
        ASSERT_TRUE(
            chromium(*browser, dir.path() / "profile-shot", page, "--screenshot=" + shot.string()));
        const std::string bytes = read_file(shot);
        EXPECT_GT(bytes.size(), 20000u) << "a page with text and plots";
        const std::optional<Png> png = decodePng(bytes);
        ASSERT_TRUE(png) << "not an 8-bit RGB(A) PNG";
        EXPECT_EQ(png->width, static_cast<std::uint32_t>(kWidth));
        EXPECT_GT(pixelsOf(*png, c.rgb, 0, 160), 50000u) << "the verdict's banner at the top";
        // The lines' own colours (anti-aliased edges aside): the direct call's, mostly under
        // the others' dashes, and normal's.
        EXPECT_GT(pixelsOf(*png, 0x1f77b4, 160, png->height), 25u) << "the direct call's line";
        EXPECT_GT(pixelsOf(*png, 0xd62728, 160, png->height), 25u) << "normal's line";
    }
}

}  // namespace
