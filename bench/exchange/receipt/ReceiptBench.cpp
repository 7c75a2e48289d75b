// The receipt of a pending upload database of 2,000 parcels over 20 municipalities (five sheets
// each; per parcel two land uses, one norm, a nut-tree plot and three photos), next to the same
// pages drawn straight on the PDF writer from rows and bar-code bitmaps held in memory (no
// database reads; the bitmaps are the receipt's own). Besides the time each reports its pages, and a fresh process gives the
// peak resident set of one receipt of 500 and of 2,000 parcels (peak_kib, above the set-up).
//
//     exchange_receipt_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/frmRientraDati.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/tables/GestTabelle.h"
#include "pdf/clsPdfWriter.h"
#include "platform/core/NumericLocale.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kComuni = 20;
constexpr int kSheets = 5;

class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

std::string comune(int c) {
    char code[16];
    std::snprintf(code, sizeof code, "B%03d", c);
    return code;
}

std::string parcelId(int i, int parcels) {
    const int perComune = parcels / kComuni;
    char id[48];
    std::snprintf(id, sizeof id, "%s%04d%05d_", comune(i / perComune).c_str(),
                  1 + (i % perComune) * kSheets / perComune, 1 + i % perComune);
    return id;
}

// The program folder: tabelle.mdb with the municipalities, the receipt and temporary folders.
void makeHome(const fs::path& home) {
    fs::remove_all(home);
    fs::create_directories(home / "tmp" / "palmare");
    fs::create_directories(home / "tmp" / "fglc");
    localdb::Database db = localdb::Database::create(home / "tabelle.mdb");
    db.execute(
        "CREATE TABLE COMUNI (COD_NAZIONALE TEXT(4), ISTATP LONG, ISTATC LONG, ID_SEZC TEXT(10), NOME TEXT(60), "
        "FLAG_CATA LONG)");
    db.execute("CREATE UNIQUE INDEX PrimaryKey ON COMUNI (COD_NAZIONALE) WITH PRIMARY");
    for (int c = 0; c < kComuni; ++c)
        db.execute("INSERT INTO COMUNI VALUES ('" + comune(c) + "', 12, " + std::to_string(100 + c) +
                   ", NULL, 'COMUNE " + std::to_string(c) + "', 0)");
    db.close();
    DataFolder = home.string();
    TempFolder = (home / "tmp" / "fglc").string();
    GestTabelle::ApriTabelle(home.string());
}

void makePending(const fs::path& path, int parcels) {
    fs::remove(path);
    localdb::Database db = localdb::Database::create(path);
    modMain::CreateComuneDbTables(0, &db);
    db.beginTrans();
    for (int i = 0; i < parcels; ++i) {
        const std::string id = "'" + parcelId(i, parcels) + "'";
        db.execute("INSERT INTO PART_DICH (ID_PART, FLAG_LAVO, DATA_LAV) VALUES (" + id + ", 'S', '20050714103000')");
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT) VALUES (" + id + ", 'U01', 'S1')");
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT) VALUES (" + id + ", 'U02', 'S2')");
        db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE) VALUES (" + id + ", 'N7', 1)");
        db.execute("INSERT INTO FAG_RILE (ID_PART, NUME_NOCC, NUME_NOCE) VALUES (" + id + ", 3, 2)");
        for (int k = 0; k < 3; ++k)
            db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FOTOEFF) VALUES (" + id + ", " + std::to_string(k) +
                       ", 1)");
    }
    db.commitTrans();
    db.close();
}

// One receipt of the pending database.
void receipt(const fs::path& pending) {
    localdb::Database db = localdb::Database::open(pending);
    RientraDatiForm().PrintReceipt(1, "012", db);
    db.close();
}

std::string receiptFile() { return DataFolder + "/tmp/palmare/ricevuta1.pdf"; }

// The pages of a PDF file: its page objects.
int pagesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    int pages = 0;
    for (std::size_t at = text.find("/Type /Page\r"); at != std::string::npos; at = text.find("/Type /Page\r", at + 1))
        ++pages;
    return pages;
}

// The rows of the receipt, as PrintReceipt makes them, held in memory.
struct Row {
    std::array<std::string, 5> text;
    int comune = -1;  // a heading row of a new municipality
};

std::vector<Row> rowsInMemory(int parcels) {
    std::vector<Row> rows;
    std::string lastSheet;
    for (int i = 0; i < parcels; ++i) {
        const std::string id = parcelId(i, parcels);
        if (id.substr(0, 8) != lastSheet) {
            const bool newComune = id.substr(0, 4) != lastSheet.substr(0, std::min<std::size_t>(4, lastSheet.size()));
            lastSheet = id.substr(0, 8);
            const int c = std::stoi(id.substr(1, 3));
            rows.push_back({{"Comune: " + id.substr(0, 4) + "[012" + std::to_string(100 + c) + "] - COMUNE " +
                                 std::to_string(c) + "    Foglio:" + std::to_string(std::stoi(id.substr(4, 4))),
                             "", "", "", ""},
                            newComune ? c : -1});
        }
        rows.push_back(
            {{std::to_string(std::stoi(id.substr(8, 5))) + "   (14/07/2005)", "U01 - S1", "N7", "3 NOCCIOLA", ""}});
        rows.push_back({{"", "U02 - S2", "", "2 NOCE", ""}});
        rows.push_back({{"", "", "", "", "3 FOTO"}});
    }
    return rows;
}

// The same pages straight on the writer: header, rows with their separators, footer.
int drawnStraight(const std::vector<Row>& rows, const std::vector<std::vector<std::uint8_t>>& bitmaps,
                  const std::string& file) {
    clsPdfWriter pdf;
    frmRientraDati::StartReceiptFile(pdf, file);
    int lines = 0, image = 0;
    float y = 0;
    auto put = [&pdf](float x, float at, const std::string& s, const char* font, float size, int align) {
        pdf.DrawText(x, at, s, font, size, align, 0);
    };
    auto footer = [&] {
        put(2, 1.5f, "Firma: ", "Fnt2", 10, 1);
        float ray = 0;
        pdf.Rectangle(4, 1.5f, 3, 1, 1, ray);
        put(8, 1.5f, "Timbro: ", "Fnt2", 10, 1);
        pdf.DrawCircle(10, 2, 0.5f, 1);
        pdf.MoveTo(2, 2.6f);
        pdf.LineTo(19, 2.6f, 1);
        pdf.EndPage();
        lines = 0;
    };
    const std::array<std::pair<float, const char*>, 5> titles{{{2, "Particella"},
                                                               {6, "Utilizzi rilevati"},
                                                               {10, "Violazioni bcaa"},
                                                               {13, "Fag rilevata"},
                                                               {16, "Foto scattate"}}};
    for (const Row& row : rows) {
        if (row.comune >= 0) {
            if (lines > 0) footer();
            pdf.LoadImgFromBMP(std::to_string(image + 1) + "Img", bitmaps[static_cast<std::size_t>(image)], 0);
            ++image;
        }
        if (lines == 0) {
            pdf.StartPage();
            put(2, 27, "ZENT-CONTROLLI REGIME P.U. 2005 - RIENTRO DATI PALMARE", "Fnt1", 12, 1);
            put(2, 26.5f, "Codice scarico: ", "Fnt2", 10, 1);
            put(4.6f, 26.5f, "1", "Fnt1", 10, 1);
            put(5.5f, 26.5f, "Provincia riferimento: ", "Fnt2", 10, 1);
            put(9, 26.5f, "012", "Fnt1", 10, 1);
            put(2, 26, "Utente: ", "Fnt2", 10, 1);
            put(3.3f, 26, "BENCH", "Fnt1", 10, 1);
            put(6, 26, "Data: ", "Fnt2", 10, 1);
            put(7, 26, "16/12/2026", "Fnt1", 10, 1);
            pdf.DrawImg(std::to_string(image) + "Img", 10.3f, 26.9f, 8.8f, 1.5f);
            for (const auto& [x, title] : titles) put(x, 25.3f, title, "Fnt1", 10, 1);
            put(17, 1.5f, "pag. " + std::to_string(pdf.Pages()), "Fnt2", 8, 2);
            y = 25.2f;
        }
        ++lines;
        if (!row.text[0].empty()) {
            y -= 0.03f;
            pdf.MoveTo(2, y - 0.07f);
            pdf.LineTo(19, y - 0.07f, 1);
            y -= 0.05f;
        }
        y -= 0.29f;
        if (row.text[0].rfind("Comune", 0) == 0) {
            put(10.5f, y, row.text[0], "Fnt2", 8, 3);
        } else {
            for (std::size_t c = 0; c < 5; ++c) put(titles[c].first, y, row.text[c], "Fnt2", 8, 1);
        }
        if (y < 3.3f || lines == 69) footer();
    }
    if (lines == 0) pdf.StartPage();
    put(18, 1.5f, "di " + std::to_string(pdf.Pages()), "Fnt2", 8, 2);
    footer();
    pdf.ClosePDFFile();
    return pdf.Pages();
}

fs::path gHome;

void BM_Receipt(benchmark::State& state) {
    const int parcels = static_cast<int>(state.range(0));
    const fs::path pending = gHome / ("pending" + std::to_string(parcels) + ".mdb");
    makePending(pending, parcels);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(receiptFile());  // the next receipt takes the same name
        state.ResumeTiming();
        receipt(pending);
    }
    state.counters["pages"] = pagesOf(receiptFile());
    fs::remove(receiptFile());
}

void BM_DrawnStraight(benchmark::State& state) {
    const int parcels = static_cast<int>(state.range(0));
    // The bar-code bitmaps of the receipt, made once.
    const fs::path pending = gHome / ("pending" + std::to_string(parcels) + ".mdb");
    makePending(pending, parcels);
    receipt(pending);
    fs::remove(receiptFile());
    std::vector<std::vector<std::uint8_t>> bitmaps;
    for (int c = 1; c <= kComuni; ++c) {
        std::ifstream in(TempFolder + "/cb" + std::to_string(c) + ".bmp", std::ios::binary);
        bitmaps.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bitmaps.back().empty()) state.SkipWithError("the receipt left no bar-code bitmap");
    }
    const std::vector<Row> rows = rowsInMemory(parcels);
    const std::string file = (gHome / "straight.pdf").string();
    int pages = 0;
    for (auto _ : state) pages = drawnStraight(rows, bitmaps, file);
    state.counters["pages"] = pages;
}

BENCHMARK(BM_Receipt)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawnStraight)->Arg(2000)->Unit(benchmark::kMillisecond);

// Peak resident set of one receipt in a fresh process (this program again), above its set-up.
long receiptPeakKib(int parcels) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const std::string count = std::to_string(parcels);
        execl("/proc/self/exe", "exchange_receipt_bench", "--peak", count.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buf[64] = {};
    const ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return n > 0 ? std::atol(buf) : -1;
}

long statusKib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

void BM_ReceiptPeak(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) peak = receiptPeakKib(static_cast<int>(state.range(0)));
    state.counters["peak_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_ReceiptPeak)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::useCNumericLocale();
    SilentPrompter silent;
    prompt::ScopedPrompter scoped(silent);
    process::SetDocumentOpener([](const std::string&) { return true; });
    gHome = fs::temp_directory_path() / ("receipt_bench_" + std::to_string(getpid()));
    makeHome(gHome);
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        const int parcels = std::atoi(argv[2]);
        const fs::path pending = gHome / "pending.mdb";
        makePending(pending, parcels);
        // The high-water mark of the receipt alone: reset after the set-up.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKib("VmRSS:");
        receipt(pending);
        std::printf("%ld\n", statusKib("VmHWM:") - before);
        fs::remove_all(gHome);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(gHome);
    return 0;
}
