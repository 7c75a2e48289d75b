// A report of many pages, each with 60 lines of text in two fonts, 40 lines and rectangles and one
// form object, written by our writer and by libharu (no compression). libharu 2.3 has no form
// objects, so it draws the form's content (one framed rectangle) on every page itself.
//
// Besides the time, each benchmark reports the peak resident set of a fresh process that writes one
// document of the given number of pages (peak_rss_kib) and how much more that is than for a
// document without pages (peak_kib).
#include <benchmark/benchmark.h>
#include <hpdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/clsPdfWriter.h"

namespace {

constexpr int kTextLines = 60;
constexpr int kShapes = 40;

std::string outputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".pdf")).string();
}

const char* lineText(int i) {
    static const char* texts[] = {"Comune: ESEMPIO    Foglio:12", "457   (14/07/2005)", "4 NOCCIOLA",
                                  "3 FOTO", "CODI_UTIL - STAT_COLT 120 - A", "pag. 1 di 200"};
    return texts[i % 6];
}

void writeOurs(const std::string& path, int pages) {
    clsPdfWriter pdf;
    pdf.Title("Ricevuta Palmare");
    pdf.InitPDFFile(path);
    pdf.LoadFont("Fnt1", "Arial", 2);
    pdf.LoadFont("Fnt2", "Arial", 1);
    pdf.StartObject("Frame", 7);
    float ray = 0;
    pdf.SetLineWidth(1);
    pdf.Rectangle(20, 20, 555, 802, 1, ray);
    pdf.EndObject();
    for (int p = 0; p < pages; ++p) {
        pdf.StartPage();
        for (int i = 0; i < kTextLines; ++i) {
            float x = 40 + (i % 5) * 100;
            pdf.DrawText(x, 800 - i * 12.5f, lineText(i), i % 2 ? "Fnt2" : "Fnt1", 8, 0, 0);
        }
        pdf.SetColorStroke(0);
        for (int i = 0; i < kShapes / 2; ++i) {
            pdf.MoveTo(40, 60 + i * 36.f);
            pdf.LineTo(555, 60 + i * 36.f, 1);
            pdf.Rectangle(30, 52 + i * 36.f, 6, 6, 1, ray);
        }
        pdf.EndPage();
    }
    pdf.ClosePDFFile();
}

void haruError(HPDF_STATUS, HPDF_STATUS, void*) {}

void writeHaru(const std::string& path, int pages) {
    HPDF_Doc pdf = HPDF_New(haruError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
    HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, "Ricevuta Palmare");
    HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
    HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    for (int p = 0; p < pages; ++p) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, 595.2f);
        HPDF_Page_SetHeight(page, 842);
        HPDF_Page_SetLineWidth(page, 1);
        HPDF_Page_Rectangle(page, 20, 20, 555, 802);
        HPDF_Page_Stroke(page);
        for (int i = 0; i < kTextLines; ++i) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, i % 2 ? regular : bold, 8);
            HPDF_Page_MoveTextPos(page, 40 + (i % 5) * 100, 800 - i * 12.5f);
            HPDF_Page_ShowText(page, lineText(i));
            HPDF_Page_EndText(page);
        }
        HPDF_Page_SetGrayStroke(page, 0);
        for (int i = 0; i < kShapes / 2; ++i) {
            HPDF_Page_MoveTo(page, 40, 60 + i * 36.f);
            HPDF_Page_LineTo(page, 555, 60 + i * 36.f);
            HPDF_Page_Stroke(page);
            HPDF_Page_Rectangle(page, 30, 52 + i * 36.f, 6, 6);
            HPDF_Page_Stroke(page);
        }
    }
    HPDF_SaveToFile(pdf, path.c_str());
    HPDF_Free(pdf);
}

// Peak resident set of a fresh process (this program again) that writes one document.
long maxRssKib(const char* writer, const std::string& path, int pages) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::string count = std::to_string(pages);
        execl("/proc/self/exe", "bench_pdf_writer", "--peak", writer, path.c_str(), count.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[64] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return n > 0 ? std::atol(buf) : -1;
}

// The least of three runs, to keep the noise of process start-up out.
long leastMaxRssKib(const char* writer, const std::string& path, int pages) {
    long least = maxRssKib(writer, path, pages);
    for (int i = 0; i < 2; ++i) least = std::min(least, maxRssKib(writer, path, pages));
    return least;
}

void run(benchmark::State& state, void (*write)(const std::string&, int), const char* name) {
    const int pages = static_cast<int>(state.range(0));
    const std::string path = outputPath(name);
    for (auto _ : state) write(path, pages);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    long peak = leastMaxRssKib(name, path, pages);
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
    state.counters["peak_kib"] = static_cast<double>(peak - leastMaxRssKib(name, path, 0));
    std::filesystem::remove(path);
}

void BM_Ours(benchmark::State& state) { run(state, writeOurs, "ours"); }
void BM_Haru(benchmark::State& state) { run(state, writeHaru, "haru"); }

BENCHMARK(BM_Ours)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Haru)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--peak") {
        int pages = std::atoi(argv[4]);
        (std::string(argv[2]) == "haru" ? writeHaru : writeOurs)(argv[3], pages);
        // The high-water mark of this process image alone (ru_maxrss would also count the
        // parent's before the exec).
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) std::printf("%ld\n", std::atol(line.c_str() + 6));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
