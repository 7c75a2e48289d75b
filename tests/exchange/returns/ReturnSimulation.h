#pragma once
// What a seeded run of the handheld returns does, drawn from its seed with no I/O: the
// campaigns (parcels of kinds A, C, E, X with their closings, the inspector's findings, the
// earlier results the download wrote, the photos), which user returns the card at which station,
// the faults met on the way, and the card's own faults. ReturnSimulationTest.cpp plays a plan
// through the station's return window against the stand-in and checks the server against it.
//
//     const returnsim::Plan plan = returnsim::Draw(seed);
//     std::cout << plan.Describe();   // the campaign and the steps, to replay or to shorten by hand
#include <cstdint>
#include <string>
#include <vector>

namespace returnsim {

inline const std::vector<std::string> kUsers = {"DEMO", "ROSSI"};
inline std::string PasswordOf(const std::string& user) { return user == "DEMO" ? "demo" : "rossi"; }
inline const std::vector<std::string> kComuni = {"L682", "A085"};

// A small portable generator: the same plan from the same seed on every machine.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : s_(mix(seed ^ 0x2545F4914F6CDD1Dull)) {}
    std::uint64_t next() { return mix(s_ += 0x9E3779B97F4A7C15ull); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t s_;
};

struct Parcel {
    std::string code;      // comune
    int part = 0;          // parcel number on sheet 7
    char kind = 'A';       // A, C, E, X
    char flag = 'N';       // S closed, F inaccessible, N left open
    int uses = 0, norms = 0, plots = 0;             // the inspector's findings
    bool earlierUse = false, earlierNorm = false, earlierPlot = false;  // written by the download
    int photos = 0;
};

struct Campaign {
    int download = 41;
    std::string owner = "DEMO";
    std::vector<Parcel> parcels;
    bool record = true;             // the handheld keeps its photo record
    bool photoWithoutInfo = false;  // the last photo's info file was never written
    bool cardJournal = false;       // a save cut short on the card, holding a norm never committed
    bool rowsInTheLog = false;      // a comune database in write-ahead-log mode, its rows in its log
};

enum class Fault { None, Kill, Cut, UploadRefuses, HeldRefuses, LedgerDamaged, ListDamaged };
inline const char* Name(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::Kill: return "killed";
        case Fault::Cut: return "server answer cut";
        case Fault::UploadRefuses: return "upload folder refuses files";
        case Fault::HeldRefuses: return "held folder refuses files";
        case Fault::LedgerDamaged: return "ledger damaged";
        case Fault::ListDamaged: return "send list damaged";
    }
    return "?";
}
inline const std::vector<const char*> kPhases = {"import", "pending", "moving", "upload", "receipt"};

struct Step {
    enum Kind {
        Return,          // "Recupera dati dal palmare"
        Upload,          // "Chiudi scarichi precedenti"
        Settle,          // every fault lifted, the owner's uploads at every station and a return of the card
        SendAgain,       // the same package sent to its card again, then a photo more
        NextCampaign,    // the next campaign sent to the same card
    } kind = Return;
    int station = 0;
    std::string user = "DEMO";
    Fault fault = Fault::None;
    int phase = 0;  // of a Kill
};

struct Plan {
    std::uint64_t seed = 0;
    int stations = 2;
    std::vector<Campaign> campaigns;  // the first is on the card at the start
    std::vector<Step> steps;          // then every fault lifted, every upload, a last return

    std::string Describe() const {
        std::string out = "seed " + std::to_string(seed) + ", " + std::to_string(stations) + " stations\n";
        for (const Campaign& c : campaigns) {
            out += "  campaign " + std::to_string(c.download) + " of " + c.owner + (c.record ? "" : ", no photo record") +
                   (c.photoWithoutInfo ? ", a photo without its info file" : "") +
                   (c.cardJournal ? ", a save cut short on the card" : "") +
                   (c.rowsInTheLog ? ", rows only in a database's log" : "") + "\n";
            for (const Parcel& p : c.parcels)
                out += "    " + p.code + " 7/" + std::to_string(p.part) + " kind " + p.kind + " flag " + p.flag +
                       ": uses " + std::to_string(p.uses) + ", norms " + std::to_string(p.norms) + ", plots " +
                       std::to_string(p.plots) + ", photos " + std::to_string(p.photos) +
                       (p.earlierUse ? ", earlier use" : "") + (p.earlierNorm ? ", earlier norm" : "") +
                       (p.earlierPlot ? ", earlier plot" : "") + "\n";
        }
        int n = 0;
        for (const Step& s : steps) {
            out += "  " + std::to_string(++n) + ". ";
            switch (s.kind) {
                case Step::Return: out += "return"; break;
                case Step::Upload: out += "Chiudi scarichi precedenti"; break;
                case Step::Settle: out += "settle (faults lifted, owner's uploads, a return)\n"; continue;
                case Step::SendAgain: out += "the same package sent again, a photo more\n"; continue;
                case Step::NextCampaign: out += "the next campaign sent to the card\n"; continue;
            }
            out += " at station " + std::to_string(s.station) + " by " + s.user;
            if (s.fault != Fault::None)
                out += ", " + std::string(Name(s.fault)) + (s.fault == Fault::Kill ? std::string(" at ") + kPhases[s.phase] : "");
            out += "\n";
        }
        return out + "  then every fault lifted, every upload, a last return\n";
    }
};

inline Campaign DrawCampaign(Draws& d, int download, int firstPart) {
    Campaign c;
    c.download = download;
    c.owner = kUsers[d.chance(70) ? 0 : 1];
    c.record = d.chance(70);
    const int count = 2 + d.below(4);
    for (int i = 0; i < count; ++i) {
        Parcel p;
        p.code = kComuni[d.below(2)];
        p.part = firstPart + i;
        p.kind = "ACEX"[d.below(4)];
        const int f = d.below(10);
        p.flag = f < 6 ? 'S' : f < 7 ? 'F' : 'N';
        p.uses = d.below(3);
        p.norms = d.below(2);
        p.plots = d.chance(30) ? 1 : 0;
        p.earlierUse = d.chance(40);
        p.earlierNorm = d.chance(40);
        p.earlierPlot = d.chance(25);
        p.photos = d.below(4);
        c.parcels.push_back(p);
    }
    c.parcels[d.below(count)].flag = 'N';  // a parcel left open
    c.photoWithoutInfo = d.chance(12);
    c.cardJournal = d.chance(12);
    c.rowsInTheLog = !c.cardJournal && d.chance(10);
    if (c.photoWithoutInfo) c.parcels[d.below(count)].photos += 1;
    return c;
}

inline Step DrawReturnOrUpload(Draws& d, const Plan& plan, const std::string& owner) {
    Step s;
    s.kind = d.chance(75) ? Step::Return : Step::Upload;
    s.station = d.below(plan.stations);
    s.user = d.chance(70) ? owner : kUsers[d.below(2)];
    if (d.chance(50)) {
        static const Fault faults[] = {Fault::Kill,          Fault::Cut,           Fault::UploadRefuses,
                                       Fault::HeldRefuses,   Fault::LedgerDamaged, Fault::ListDamaged};
        s.fault = faults[d.below(6)];
        s.phase = d.below(static_cast<int>(kPhases.size()));
    }
    return s;
}

inline Plan Draw(std::uint64_t seed) {
    Draws d(seed);
    Plan plan;
    plan.seed = seed;
    plan.stations = 2 + d.below(2);
    plan.campaigns.push_back(DrawCampaign(d, 41, 40));
    auto some = [&](const std::string& owner) {
        for (int i = 0, n = 1 + d.below(4); i < n; ++i) plan.steps.push_back(DrawReturnOrUpload(d, plan, owner));
    };
    some(plan.campaigns[0].owner);
    if (d.chance(30)) {
        plan.steps.push_back({Step::Settle});
        plan.steps.push_back({Step::SendAgain});
        some(plan.campaigns[0].owner);
    }
    if (d.chance(30)) {
        plan.steps.push_back({Step::Settle});
        plan.steps.push_back({Step::NextCampaign});
        plan.campaigns.push_back(DrawCampaign(d, 42, 40 + d.below(3)));
        some(plan.campaigns.back().owner);
    }
    return plan;
}

}  // namespace returnsim
