// The receipt of a pending upload database of 2,000 parcels over 20 municipalities (five sheets
// each; per parcel two land uses, one norm, a nut-tree plot and three photos) whose rows a server
// stored: the upload sends them to the stand-in and marks what it stored, and the database is
// kept as the upload hands it to its receipt; each receipt gets a fresh copy. Paired with its
// limit, the same required work done straight on another copy: the receipt's four indexes made
// and the rows it lists read by plain statements of the database library (one pass a table), the
// same bar-code bitmaps written as files, the same pages drawn on the PDF writer from rows and
// bitmaps held in memory, and the same copy of the file for opening. Each iteration makes the
// receipt, the limit and the pages alone (drawn from memory, nothing read or written beside),
// in turn first; the counters are the medians of their times and of the ratios of each
// iteration: `ratio` the receipt to its limit (the target is 1.5 at most), `ratio_pages` the
// receipt to the pages alone, with the pages of each (100). A fresh process gives the peak
// resident set of one receipt of 500 and of 2,000 parcels (peak_kib, above the set-up).
//
//     exchange_receipt_bench [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "bench/support/BenchStandin.h"
#include "bench/support/PairedTimes.h"
#include "exchange/handheld/modMainSchema.h"
#include "exchange/returns/frmRientraDati.h"
#include "exchange/variants/StationVariants.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "pdf/clsPdfWriter.h"
#include "platform/core/NumericLocale.h"
#include "platform/localdb/LocalDb.h"
#include "platform/process/Process.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

constexpr int kComuni = 20;
constexpr int kSheets = 5;
// The download the pending database comes from, issued to BENCH by the set-up.
constexpr int kDownload = 1;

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

std::unique_ptr<bench_support::BenchStandin> gServer;
fs::path gHome;

// The station's program folder: the built tabelle.mdb with the municipalities, the context made
// and BENCH logged in to the stand-in with a role that may write the return tables.
bool startStation(const fs::path& home) {
    fs::create_directories(home);
    ::setenv("COLVARA_HOME", home.c_str(), 1);
    StationVariants::Install();
    fs::copy_file(TABELLE_MDB_PATH, home / "tabelle.mdb", fs::copy_options::overwrite_existing);
    {
        localdb::Database t = localdb::Database::open(home / "tabelle.mdb");
        t.execute("INSERT INTO PROVINCIE VALUES (12, 'VARESE', 'VA', 3)");
        for (int c = 0; c < kComuni; ++c)
            t.execute("INSERT INTO COMUNI (COD_NAZIONALE, ISTATP, ISTATC, NOME, FLAG_CATA) VALUES ('" + comune(c) +
                      "', 12, " + std::to_string(100 + c) + ", 'COMUNE " + std::to_string(c) + "', 0)");
        t.close();
    }
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << gServer->base() << "\r\n";
    if (!StartAppContext()) return false;
    gServer->GrantRole("BENCH", 2);
    gServer->IssueDownload(kDownload, "BENCH", "012");
    gServer->LogIn("BENCH", "bench");
    CurrentUser = "BENCH";
    fs::create_directories(fs::path(DataFolder) / "tmp" / "palmare" / "toload");
    return true;
}

// A pending upload database as a return leaves it, of download kDownload.
void makePending(const fs::path& path, int parcels) {
    fs::remove(path);
    localdb::Database db = localdb::Database::create(path);
    modMain::CreateComuneDbTables(0, &db);
    db.beginTrans();
    const std::string date = ", '20050714103000'";
    for (int i = 0; i < parcels; ++i) {
        const std::string id = "'" + parcelId(i, parcels) + "'";
        db.execute("INSERT INTO PART_DICH (ID_PART, COD_NAZIONALE, COORDX, COORDY, TIPO_LAVO, NUME_SCAR, FLAG_LAVO, "
                   "COD_AGRONOMO, DATA_LAV) VALUES (" + id + ", '" + parcelId(i, parcels).substr(0, 4) +
                   "', 512345.5, 4512345.5, 'A', " + std::to_string(kDownload) + ", 'S', 'AG1'" + date + ")");
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, DATA_LAV) VALUES (" + id + ", 'U01', 'S1'" + date + ")");
        db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, DATA_LAV) VALUES (" + id + ", 'U02', 'S2'" + date + ")");
        db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) VALUES (" + id + ", 'N7', 1" + date + ")");
        db.execute("INSERT INTO FAG_RILE (ID_PART, PROG_POLI, SEST_REGO, NUME_NOCC, NUME_NOCE, DATA_LAV) VALUES (" + id +
                   ", 1, 'S', 3, 2" + date + ")");
        for (int k = 0; k < 3; ++k)
            db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO, FOTOEFF) VALUES (" +
                       id + ", " + std::to_string(k) + ", 'B0001campo" + std::to_string(3 * i + k + 1) + "'" + date +
                       ", 1, 2, 3, 1)");
    }
    db.commitTrans();
    db.close();
}

fs::path storedOf(int parcels) { return gHome / ("stored" + std::to_string(parcels) + ".mdb"); }

// The indexes a receipt adds to its database.
constexpr const char* kReceiptIndexes[][2] = {
    {"UTIL_RILE", "UTIL_RILE_IP"}, {"NORME_RILE", "NORME_RILE_IP"}, {"FAG_RILE", "FAG_RILE_IP"}, {"FOTO_RILE", "FOTO_RILE_IP"}};

// The rows a server stored: a pending database of `parcels` parcels sent by the upload to the
// stand-in, kept as the upload hands it to its receipt (every row marked as stored, none of the
// receipt's indexes yet). Made once a size; false when the upload left a row unsent.
bool makeStored(int parcels) {
    const fs::path stored = storedOf(parcels);
    if (fs::exists(stored)) return true;
    for (const char* t : {"PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE", "PALMR_FOTO_RILE"})
        gServer->Sql(std::string("DELETE FROM ") + t);
    const fs::path pending = fs::path(DataFolder) / "tmp" / "palmare" / "toload" / "1dbcomu.mdb";
    makePending(pending, parcels);
    frmRientraDati::PhaseReached = [&](const char* phase) {
        if (std::strcmp(phase, "receipt") != 0) return;
        sqlite3* db = nullptr;
        sqlite3_open_v2(pending.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, ("VACUUM INTO '" + stored.string() + "'").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    const bool sent = RientraDatiForm().UploadPendingDatabases() == 0;
    frmRientraDati::PhaseReached = {};
    fs::remove(DataFolder + "/tmp/palmare/ricevuta" + std::to_string(kDownload) + ".pdf");
    if (!sent || !fs::exists(stored)) {
        fs::remove(stored);
        return false;
    }
    localdb::Database db = localdb::Database::open(stored);
    for (const auto& index : kReceiptIndexes) db.execute(std::string("DROP INDEX ") + index[1] + " ON " + index[0]);
    db.close();
    return true;
}

// A copy of the stored database for one receipt, which adds its indexes to it.
fs::path freshCopy(int parcels, const std::string& name) {
    const fs::path copy = gHome / (name + ".mdb");
    fs::copy_file(storedOf(parcels), copy, fs::copy_options::overwrite_existing);
    return copy;
}

// One receipt of the stored database.
void receipt(const fs::path& stored) {
    localdb::Database db = localdb::Database::open(stored);
    RientraDatiForm().PrintReceipt(kDownload, "012", db);
    db.close();
}

std::string receiptFile() { return DataFolder + "/tmp/palmare/ricevuta" + std::to_string(kDownload) + ".pdf"; }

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

// The indexes the receipt adds, then the rows it lists, read straight through the database
// library in one pass a table: the listed parcels and every column the receipt takes of their
// detail rows. Returns the bytes of text read.
std::size_t readRowsStraight(const fs::path& stored) {
    static const char* const selects[] = {
        "SELECT ID_PART, DATA_LAV FROM PART_DICH WHERE (FLAG_LAVO IS NULL OR FLAG_LAVO <> 'N') AND CARICATO = 1 "
        "ORDER BY rowid",
        "SELECT ID_PART, FOTOEFF FROM FOTO_RILE WHERE CARICATO = 1 ORDER BY rowid",
        "SELECT ID_PART, CODI_UTIL, STAT_COLT FROM UTIL_RILE WHERE CARICATO = 1 ORDER BY rowid",
        "SELECT ID_PART, CODI_NORMA FROM NORME_RILE WHERE CARICATO = 1 ORDER BY rowid",
        "SELECT ID_PART, NUME_NOCC, NUME_NOCE, NUME_MAND, NUME_PIST, NUME_CARR, NUME_CAST, NUME_ALTR FROM FAG_RILE "
        "WHERE CARICATO = 1 ORDER BY rowid"};
    sqlite3* db = nullptr;
    sqlite3_open_v2(stored.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The indexes the receipt adds, in one transaction.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& index : kReceiptIndexes)
        sqlite3_exec(db, (std::string("CREATE INDEX ") + index[1] + " ON " + index[0] + "(ID_PART)").c_str(), nullptr,
                     nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::size_t bytes = 0;
    for (const char* select : selects) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, select, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                sqlite3_column_text(st, c);
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            }
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return bytes;
}

// The bar-code bitmaps written as files of their own names, replacing the last ones.
void writeBitmapsStraight(const std::vector<std::vector<std::uint8_t>>& bitmaps, const fs::path& folder) {
    for (std::size_t m = 0; m < bitmaps.size(); ++m) {
        const std::string path = (folder / ("cb" + std::to_string(m + 1) + ".bmp")).string();
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::write(fd, bitmaps[m].data(), bitmaps[m].size()) < 0) std::perror("bitmap");
        ::close(fd);
    }
}

// The limit: the rows read, the bitmaps written, the pages drawn and the file copied for opening.
int limitStraight(const fs::path& stored, const std::vector<Row>& rows,
                  const std::vector<std::vector<std::uint8_t>>& bitmaps, const fs::path& folder) {
    if (readRowsStraight(stored) == 0) return 0;
    writeBitmapsStraight(bitmaps, folder);
    const fs::path file = folder / "limit.pdf", copy = folder / "limit_copy.pdf";
    const int pages = drawnStraight(rows, bitmaps, file.string());
    fs::remove(copy);
    fs::copy_file(file, copy);
    return pages;
}

// Each iteration makes the receipt, its limit and the pages alone, in turn first; the iteration
// time is the receipt's.
void BM_ReceiptAgainstDrawnStraight(benchmark::State& state) {
    const int parcels = static_cast<int>(state.range(0));
    if (!makeStored(parcels)) {
        state.SkipWithError(("the upload left rows unsent: " + remote::LastErrorText()).c_str());
        return;
    }
    // The bar-code bitmaps of the receipt, made once.
    fs::remove(receiptFile());
    receipt(freshCopy(parcels, "receipt"));
    const int receiptPages = pagesOf(receiptFile());
    std::vector<std::vector<std::uint8_t>> bitmaps;
    for (int c = 1; c <= kComuni; ++c) {
        std::ifstream in(TempFolder + "/cb" + std::to_string(c) + ".bmp", std::ios::binary);
        bitmaps.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bitmaps.back().empty()) {
            state.SkipWithError("the receipt left no bar-code bitmap");
            return;
        }
    }
    const std::vector<Row> rows = rowsInMemory(parcels);
    const fs::path limitFolder = gHome / "limit";
    fs::create_directories(limitFolder);
    const std::string pagesFile = (gHome / "pages.pdf").string();
    int limitPages = 0, straightPages = 0;
    std::vector<double> receiptMs, limitMs, pagesMs, ratio, ratioPages;
    int first = 0;
    for (auto _ : state) {
        double a = 0, b = 0, c = 0;
        auto timed = [](double& ms, auto run) {
            const auto start = std::chrono::steady_clock::now();
            run();
            ms = bench_support::millisecondsSince(start);
        };
        const std::array<std::function<void()>, 3> sides{
            [&] {
                fs::remove(receiptFile());  // each receipt takes the same name
                const fs::path db = freshCopy(parcels, "receipt");
                timed(a, [&] { receipt(db); });
            },
            [&] {
                const fs::path db = freshCopy(parcels, "limit");
                timed(b, [&] { limitPages = limitStraight(db, rows, bitmaps, limitFolder); });
            },
            [&] { timed(c, [&] { straightPages = drawnStraight(rows, bitmaps, pagesFile); }); }};
        for (std::size_t k = 0; k < sides.size(); ++k) sides[(static_cast<std::size_t>(first) + k) % sides.size()]();
        first = (first + 1) % static_cast<int>(sides.size());
        state.SetIterationTime(a / 1000);
        receiptMs.push_back(a);
        limitMs.push_back(b);
        pagesMs.push_back(c);
        ratio.push_back(a / b);
        ratioPages.push_back(a / c);
    }
    if (pagesOf(receiptFile()) != straightPages || receiptPages != straightPages || limitPages != straightPages)
        state.SkipWithError("the receipt, its limit and the pages alone differ in pages");
    fs::remove(receiptFile());
    state.counters["receipt_ms"] = bench_support::median(receiptMs);
    state.counters["limit_ms"] = bench_support::median(limitMs);
    state.counters["pages_ms"] = bench_support::median(pagesMs);
    state.counters["ratio"] = bench_support::median(ratio);
    state.counters["ratio_pages"] = bench_support::median(ratioPages);
    state.counters["pages"] = receiptPages;
    state.counters["limit_pages"] = limitPages;
}
BENCHMARK(BM_ReceiptAgainstDrawnStraight)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

// Peak resident set of one receipt of the stored database in a fresh process (this program
// again, given the station's folder), above its set-up.
long receiptPeakKib(int parcels) {
    if (!makeStored(parcels)) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const std::string stored = storedOf(parcels).string(), home = DataFolder;
        execl("/proc/self/exe", "exchange_receipt_bench", "--peak", stored.c_str(), home.c_str(), nullptr);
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
    if (peak < 0) state.SkipWithError("no stored database to make the receipt of");
    state.counters["peak_kib"] = static_cast<double>(peak);
}
BENCHMARK(BM_ReceiptPeak)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// --peak <stored database> <station folder>: one receipt of a copy of the database in a folder of
// its own beside the station's, printing the peak resident set it added.
int peakRun(const fs::path& stored, const fs::path& station) {
    const fs::path home = station.parent_path() / ("peak_" + std::to_string(getpid()));
    fs::create_directories(home / "tmp" / "palmare");
    fs::create_directories(home / "tmp" / "fglc");
    fs::copy_file(station / "tabelle.mdb", home / "tabelle.mdb");
    fs::copy_file(stored, home / "stored.mdb");
    DataFolder = home.string();
    TempFolder = (home / "tmp" / "fglc").string();
    GestTabelle::ApriTabelle(home.string() + "/");
    // The high-water mark of the receipt alone: reset after the set-up.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKib("VmRSS:");
    receipt(home / "stored.mdb");
    std::printf("%ld\n", statusKib("VmHWM:") - before);
    GestTabelle::ChiudiTabelle();
    fs::remove_all(home);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    core::useCNumericLocale();
    SilentPrompter silent;
    prompt::ScopedPrompter scoped(silent);
    process::SetDocumentOpener([](const std::string&) { return true; });
    if (argc == 4 && std::string(argv[1]) == "--peak") return peakRun(argv[2], argv[3]);
    gServer = std::make_unique<bench_support::BenchStandin>("receipt_bench");
    gHome = gServer->dir() / "home";
    if (!startStation(gHome)) {
        std::fprintf(stderr, "the station did not start against the stand-in: %s\n", remote::LastErrorText().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndAppContext();
    gServer.reset();
    return 0;
}
