/*
 * Runs outside PDF programs and reads the PDF's own bytes, so that a test can judge a file without
 * trusting the writer that made it. The page, count, barcode and raster helpers all go through
 * runTool and pick their answer out of the tool's text or, for render, out of the image file it
 * leaves. checkFile joins both ways: it asks qpdf first, then walks from startxref through the
 * cross-reference table to the streams, reusing the offsets it gathered to look up each stream's
 * length. makeBmp goes the other way and builds input images byte by byte.
 */
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace pdftest {

std::string readFile(const std::filesystem::path& path) {
    return testing_support::readFile(path);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Binary mode keeps every byte as given, and trunc replaces earlier content instead of leaving
    // its tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The child sends both its outputs into one pipe and the parent collects them until the pipe ends.
// The exit code stays -1 when no pipe could be made or the program died of a signal.
ToolResult runTool(const std::vector<std::string>& argv) {
    ToolResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // execvp wants a null-terminated array of char*; the pointers borrow from argv, which
        // outlives the call.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when the program could not be started; 127 is the shell's code for that.
        // _exit skips the parent's exit handlers and buffered output, which the child holds copies
        // of.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see the end of the output.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<std::size_t>(n));
    // The output is drained before waitpid: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both.
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// Reads an object that is a bare integer: it skips the "n 0 obj" line and parses the next one, so
// "7 0 obj", CR LF, "120", CR LF gives 120. A number outside the table gives -1, which no real
// stream length equals.
long objectValue(const std::string& file, const std::vector<long>& offsets, long number) {
    if (number <= 0 || static_cast<std::size_t>(number) >= offsets.size()) return -1;
    std::size_t at = static_cast<std::size_t>(offsets[number]);
    std::size_t lineEnd = file.find("\r\n", at);
    if (lineEnd == std::string::npos) return -1;
    return std::stol(file.substr(lineEnd + 2, file.find("\r\n", lineEnd + 2) - lineEnd - 2));
}

}  // namespace

// Problems are gathered rather than stopping at the first, except that without a startxref there
// is no table to check.
std::string checkFile(const std::filesystem::path& path) {
    std::ostringstream problems;
    ToolResult qpdf = runTool({"qpdf", "--check", path.string()});
    if (qpdf.exitCode != 0 || qpdf.output.find("WARNING") != std::string::npos ||
        qpdf.output.find("No syntax or stream encoding errors found") == std::string::npos)
        problems << "qpdf --check: " << qpdf.output << "\n";

    std::string file = readFile(path);
    // The last startxref is the one that counts in a PDF. The searched text is 10 bytes long,
    // hence the + 10 below, and stol skips a line feed that may follow the CR.
    std::size_t sx = file.rfind("startxref\r");
    if (sx == std::string::npos) return problems.str() + "no startxref\n";
    long xref = std::stol(file.substr(sx + 10));
    if (file.compare(static_cast<std::size_t>(xref), 6, "xref\r\n") != 0) problems << "startxref misses xref\n";
    std::size_t header = static_cast<std::size_t>(xref) + 6;
    std::size_t headerEnd = file.find("\r\n", header);
    // The line after "xref" reads "0 n"; skipping two characters leaves the count, which includes
    // entry 0.
    long count = std::stol(file.substr(header + 2, headerEnd - header - 2));
    std::size_t entries = headerEnd + 2;
    std::vector<long> offsets(static_cast<std::size_t>(count), 0);
    for (long k = 0; k < count; ++k) {
        // Entries have a fixed width of 20 bytes, line end included, so entry 3 starts 60 bytes
        // into the table.
        std::string entry = file.substr(entries + static_cast<std::size_t>(k) * 20, 20);
        if (entry.size() != 20 || entry.compare(18, 2, "\r\n") != 0) {
            problems << "entry " << k << " is not 20 bytes\n";
            break;
        }
        // Entry 0 heads the list of free objects and points at no object.
        if (k == 0) continue;
        offsets[static_cast<std::size_t>(k)] = std::stol(entry.substr(0, 10));
        std::string expect = std::to_string(k) + " 0 obj\r\n";
        if (file.compare(static_cast<std::size_t>(offsets[static_cast<std::size_t>(k)]), expect.size(), expect) != 0)
            problems << "entry " << k << " does not point at its object\n";
    }
    std::smatch size;
    // Searching only behind the table keeps a /Size inside some earlier object from matching.
    std::string trailer = file.substr(entries + static_cast<std::size_t>(count) * 20);
    if (!std::regex_search(trailer, size, std::regex("/Size (\\d+)")) || std::stol(size[1]) != count)
        problems << "/Size differs from the table\n";

    // Page and form streams: << ... /Length n 0 R >> CR stream CR LF ... endstream
    std::regex streamHead("/Length (\\d+) 0 R >>\rstream\r\n");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), streamHead); it != std::sregex_iterator(); ++it) {
        std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        // The count runs right up to the keyword, so a line end written before endstream has to be
        // part of the stated length.
        std::size_t end = file.find("endstream\r\n", start);
        long length = objectValue(file, offsets, std::stol((*it)[1]));
        if (end == std::string::npos || static_cast<long>(end - start) != length)
            problems << "stream at " << start << " has length " << length << " but " << (end - start) << " bytes\n";
    }
    return problems.str();
}

std::vector<std::string> contentStreams(const std::string& file) {
    std::vector<std::string> out;
    // Looser than the pattern in checkFile: any dictionary whose last value is a reference
    // matches, and streams whose dictionary ends otherwise are passed over.
    std::regex streamHead(" 0 R >>\rstream\r\n");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), streamHead); it != std::sregex_iterator(); ++it) {
        std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        out.push_back(file.substr(start, file.find("endstream\r\n", start) - start));
    }
    return out;
}

std::string makeBmp(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                    std::uint32_t (*pixel)(int x, int y)) {
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    // Palette images carry a full table of 2^bits colours, whatever the caller gave; 24-bit images
    // carry none.
    int entries = bits <= 8 ? 1 << bits : 0;
    // Rows are padded to a multiple of 4 bytes: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 *
    // 4 = 8 bytes, of which 6 hold pixels.
    std::uint32_t rowSize = static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
    // 54 is the 14-byte file header plus the 40-byte info header; with 4 bits a pixel the pixels
    // start at 54 + 16 * 4 = 118.
    std::uint32_t offset = 54 + static_cast<std::uint32_t>(entries) * 4;
    std::string s = "BM";
    le32(s, offset + rowSize * static_cast<std::uint32_t>(height));
    le32(s, 0);
    le32(s, offset);
    le32(s, 40);
    le32(s, static_cast<std::uint32_t>(width));
    // A positive height declares the rows as stored bottom-up, which the pixel loop below must
    // match.
    le32(s, static_cast<std::uint32_t>(height));
    le16(s, 1);
    le16(s, static_cast<std::uint16_t>(bits));
    le32(s, 0);
    le32(s, rowSize * static_cast<std::uint32_t>(height));
    le32(s, 2835);
    le32(s, 2835);
    le32(s, 0);
    le32(s, 0);
    for (int i = 0; i < entries; ++i) {
        // Colours the caller left out become black.
        std::uint32_t c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
        s += static_cast<char>(c & 0xFF);          // blue
        s += static_cast<char>((c >> 8) & 0xFF);   // green
        s += static_cast<char>((c >> 16) & 0xFF);  // red
        s += '\0';
    }
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        std::string row(rowSize, '\0');
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = pixel(x, y);
            if (bits == 24) {
                row[static_cast<std::size_t>(x) * 3] = static_cast<char>(v & 0xFF);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
            } else {
                int bit = x * bits;
                // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; with 1 bit, x = 10 lands in byte 1 shifted by 5. The index must fit in
                // the given bits, or it would spill into its neighbours.
                int shift = 8 - bits - bit % 8;
                row[static_cast<std::size_t>(bit / 8)] =
                    static_cast<char>(row[static_cast<std::size_t>(bit / 8)] | static_cast<char>(v << shift));
            }
        }
        s += row;
    }
    return s;
}

// Pixels lie row by row, three bytes each: at width 596, (1, 2) starts at byte (2 * 596 + 1) * 3 =
// 3579. The caller keeps x and y inside the raster; the one render returns on failure has no
// pixels at all.
std::uint32_t Raster::at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

// The image is written beside the PDF as render<page>.ppm, so the folder must be writable. A wrong
// magic or too few pixel bytes gives an empty Raster, which a test notices by its zero width.
Raster render(const std::filesystem::path& pdf, int page) {
    std::filesystem::path stem = pdf.parent_path() / ("render" + std::to_string(page));
    std::string p = std::to_string(page);
    // With -singlefile the tool adds no page number to the name, so the path read next is known.
    runTool({"pdftoppm", "-r", "72", "-f", p, "-l", p, "-singlefile", pdf.string(), stem.string()});
    std::string ppm = readFile(stem.string() + ".ppm");
    Raster r;
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> r.width >> r.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels; skipping more could
    // swallow pixel bytes that look like blanks.
    in.get();
    std::size_t header = static_cast<std::size_t>(in.tellg());
    if (magic != "P6" || ppm.size() < header + static_cast<std::size_t>(r.width * r.height * 3)) return Raster{};
    r.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(header), ppm.end());
    return r;
}

std::string pageText(const std::filesystem::path& pdf, int page) {
    std::vector<std::string> argv{"pdftotext", "-layout"};
    // Without -f and -l pdftotext covers the whole document.
    if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    argv.insert(argv.end(), {pdf.string(), "-"});
    return runTool(argv).output;
}

int pageCount(const std::filesystem::path& pdf) {
    const std::string info = runTool({"pdfinfo", pdf.string()}).output;
    const std::size_t at = info.find("Pages:");
    // stoi skips the padding between the label and the number.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string decodedBarcode(const std::string& image) {
    std::string out = runTool({"zbarimg", "-q", "--raw", image}).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // With trailing newlines gone, what follows the last remaining newline is the last line; a
    // single line is returned whole, and no output gives an empty text.
    return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
}

}  // namespace pdftest
