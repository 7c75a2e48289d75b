#pragma once
// What each clerk did in a save simulation, kept apart from the workspace that did it: the clerk's
// edits (each carries a tag of its own in the unit's note), the package they belong to, the saves,
// the second clerk's saves, the boxes shown with the step they came at; and the checks of it all
// against the server's rows and the disk at the end. The simulation drives the workspace and tells
// the model what happened; the model never looks inside the workspace's records.
//
//     Model m;  m.begin(seed, "SAVE_SIMULATION_SEED=7 ...");  m.step("load 00101");  m.loaded("00101", true);  ...
//     m.check(serverRows, pictures, exists);  std::cout << m.report();
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace savesim {

// The server's unit rows that carry one tag: how many, how many open, who ended the last one.
struct ServerRow {
    int rows = 0;
    int open = 0;
    std::string endedBy;
    std::string parcel;
};

class Model {
public:
    enum class EditKind { Change, Renumber, Picture, Address };  // Address: a flat number of its own

    // `replay`: how to run this sequence alone, for the report.
    void begin(int seed, const std::string& replay) {
        *this = Model();
        seed_ = seed;
        replay_ = replay;
    }
    void setUserFolder(const std::string& folder) { userFolder_ = folder; }
    void step(const std::string& what) { steps_.push_back(what); }
    int now() const { return static_cast<int>(steps_.size()); }

    struct Box {
        int step;
        std::string text;
        std::vector<std::string> pending;  // the package's tags when it came
    };
    void box(const std::string& text) { boxes_.push_back({now(), text, pendingTags()}); }
    const std::vector<Box>& boxes() const { return boxes_; }
    bool sawBox(const std::string& part) const {
        return std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.text.find(part) != std::string::npos; });
    }

    std::string nextTag() { return "S" + std::to_string(seed_) + "E" + std::to_string(++tags_); }
    std::string nextOtherTag() { return "S" + std::to_string(seed_) + "R" + std::to_string(++tags_); }
    std::string lastTag() const { return edits_.empty() ? "" : edits_.back().tag; }
    int nextFlat() { return 100 + ++flats_; }

    // ---- The clerk's package.
    void edited(const std::string& tag, const std::string& unit, int number, bool isNew, bool picture = false,
                bool renumbered = false) {
        if (renumbered) changedItsMind(unit);
        auto it = package_.find(unit);
        if (it != package_.end()) edits_[it->second].state = State::Superseded;
        package_[unit] = edits_.size();
        edits_.push_back({tag, unit, packageParcel_, number, isNew, picture, State::Pending, false, now(), 0, false, "", {}});
    }
    // A transformation run in the package (a split, one side of a parcel change), kept as an edit
    // of its own under `key`: `holds` says what the server still lacks of it ("" once it holds it
    // all: mothers closed, daughters once, thousandths kept). A later renumbering or cancel of
    // one of `units` (its daughters) is the clerk changing his mind: it is owed no more.
    void transformed(const std::string& key, const std::string& what, const std::vector<std::string>& units,
                     std::function<std::string()> holds) {
        edited(key, key, 0, true);
        edits_.back().what = what;
        edits_.back().holds = std::move(holds);
        for (const std::string& u : units) daughterOf_[u] = key;
    }
    // A unit's note copied by a transformation onto `n` more rows: its tag may be there as often.
    void copiedTag(const std::string& tag, int n) {
        for (Edit& e : edits_)
            if (e.tag == tag) e.copies += n;
    }
    // The editor never reported back: the edit may or may not be in the package.
    void abandonLastTag() {
        if (edits_.empty() || edits_.back().step != now()) return;
        edits_.back().state = State::Abandoned;
        package_.erase(edits_.back().unit);
    }
    void cancelled(const std::string& unit, bool done) {
        if (!done) return;
        changedItsMind(unit);
        auto it = package_.find(unit);
        if (it == package_.end()) return;
        edits_[it->second].state = State::Superseded;
        package_.erase(it);
    }
    std::vector<std::string> pendingTags() const {
        std::vector<std::string> out;
        for (const auto& [unit, i] : package_) out.push_back(edits_[i].tag);
        return out;
    }
    void dropPending(const std::string&) {
        for (const auto& [unit, i] : package_) edits_[i].state = State::Dropped;
        package_.clear();
    }
    const std::string& packageParcel() const { return packageParcel_; }
    // After a load: `work` whether the package holds unsaved work now (the old package kept, or
    // kept work taken back); otherwise a fresh package of `parcel`. Edits of an earlier package
    // that were neither saved nor dropped stay owed.
    void loading() { loadingFrom_ = boxes_.size(); }
    void loaded(const std::string& parcel, bool editable, bool work,
                const std::function<bool(const std::filesystem::path&)>& exists) {
        checkNamedFolders(exists);
        keptCopySetAside(exists);
        bool resumed = false;
        for (std::size_t b = loadingFrom_; b < boxes_.size(); ++b)
            if (boxes_[b].text.find("Riprendere le modifiche non salvate?") != std::string::npos) resumed = true;
        if (!work) {
            // A fresh package: the edits of the one before, still owed, wait in the kept copy.
            if (!package_.empty()) kept_ = package_;
            package_.clear();
            loads_.push_back({now(), parcel});
        } else if (resumed && package_.empty()) {
            package_ = std::exchange(kept_, {});
        }
        packageParcel_ = parcel;
        (void)editable;
    }
    void saving() {
        savingFrom_ = boxes_.size();
        for (const auto& [unit, i] : package_) edits_[i].attempted = true;
    }
    // After a save: a box that says it went well must be true on the server then.
    void saved(const std::map<std::string, ServerRow>& server, bool work) {
        bool done = false;
        for (std::size_t b = savingFrom_; b < boxes_.size(); ++b)
            if (boxes_[b].text.find("Salvataggio completato") != std::string::npos) done = true;
        // A save that leaves nothing unsaved reads the package anew, one with nothing to send too.
        if (!done && !work) {
            package_.clear();
            loads_.push_back({now(), packageParcel_});
        }
        if (!done) return;
        for (const auto& [unit, i] : package_) {
            if (!edits_[i].attempted) continue;
            if (edits_[i].holds) {
                if (const std::string lacks = edits_[i].holds(); !lacks.empty())
                    violation("a box said the save went well, but of " + edits_[i].what + " " + lacks);
                continue;
            }
            auto it = server.find(edits_[i].tag);
            if (it == server.end() || it->second.rows != 1)
                violation("a box said the save went well, but the server holds " +
                          std::to_string(it == server.end() ? 0 : it->second.rows) + " rows of " + edits_[i].tag);
        }
        if (!work) {
            package_.clear();
            loads_.push_back({now(), packageParcel_});
        }
    }
    // A new start: the package in hand is gone; an edit a box said could not be kept went with it
    // (the check at the end still holds it owed, or told of by that box).
    void started(const std::function<bool(const std::filesystem::path&)>& exists) {
        keptCopySetAside(exists);
        for (auto it = package_.begin(); it != package_.end();)
            it = saidNotKept(edits_[it->second].step) ? package_.erase(it) : std::next(it);
    }
    void otherSaved(const std::string& tag, const std::string& parcel) { others_.push_back({tag, parcel, now(), 0}); }
    // After every step: the step at which each of the second clerk's rows was closed.
    // Also: a transformation the server has held whole is done; the clerk's later changes of its
    // units (their keys new after the reload) are edits of their own, as for a tag's rows.
    void observeOthers(const std::map<std::string, ServerRow>& server) {
        for (Edit& e : edits_)
            if (e.holds && !e.held && e.state == State::Pending && e.holds().empty()) e.held = true;
        for (Other& o : others_) {
            auto it = server.find(o.tag);
            if (!o.closedAt && it != server.end() && it->second.open == 0) o.closedAt = now();
        }
    }
    void damaged() {
        for (const auto& [unit, i] : package_) edits_[i].state = State::Damaged;
        damagedAt_ = now();
    }
    void finished(bool unsaved, bool inFlight) {
        if (unsaved) violation("after the end's saves the package still holds unsaved changes");
        if (inFlight) violation("after the end's saves a batch still waits for the server");
    }
    void violation(const std::string& what) { violations_.push_back("step " + std::to_string(now()) + ": " + what); }

    // ---- The end.
    void check(const std::map<std::string, ServerRow>& server, const std::map<std::string, std::string>& pictureOwner,
               const std::function<bool(const std::filesystem::path&)>& exists) {
        auto rowsOf = [&](const std::string& tag) {
            auto it = server.find(tag);
            return it == server.end() ? ServerRow{} : it->second;
        };
        std::map<std::string, int> settled;
        for (const Box& b : boxes_) {
            if (b.text.rfind(kReceived, 0) == 0 && ++settled[b.text.substr(0, b.text.find(')'))] == 2)
                violation("box at step " + std::to_string(b.step) + " settles a batch settled before: " + clip(b.text));
            if (b.text.find("modificata da DEMO") != std::string::npos)
                violation("box at step " + std::to_string(b.step) + " names the clerk's own save another's: " + clip(b.text));
            if (b.text.find("il server ha un salvataggio della particella fatto da questo utente dopo") !=
                std::string::npos)
                for (const std::string& t : b.pending)
                    if (rowsOf(t).rows == 0)
                        violation("box at step " + std::to_string(b.step) + " says the server holds a later save, but "
                                  "it has no row of " + t);
        }
        for (const Edit& e : edits_) {
            if (e.holds) {
                const std::string lacks = e.state == State::Pending && !e.held ? e.holds() : "";
                if (!lacks.empty() && !namedInABox(e.step, exists) && !saidNotKept(e.step))
                    violation(e.what + " (step " + std::to_string(e.step) + "): " + lacks +
                              ", and no box named a folder that holds it");
                continue;
            }
            const ServerRow r = rowsOf(e.tag);
            if (r.rows > 1 + e.copies) violation(e.tag + " (" + e.unit + ") is on the server " + std::to_string(r.rows) + " times");
            const bool owed = e.state == State::Pending;
            const bool toldOf = namedInABox(e.step, exists) || saidNotKept(e.step);
            if (owed && r.rows == 0 && !toldOf)
                violation(e.tag + " (" + e.unit + " of " + e.parcel + ", step " + std::to_string(e.step) +
                          ") is on no server and in no folder a box named");
            if (e.state == State::Damaged && r.rows == 0 && !boxSince(damagedAt_))
                violation(e.tag + " lost with its damaged record and no box said so");
            if (owed && e.picture && r.rows == 1) {
                auto p = pictureOwner.find(e.tag + "P");
                if (p == pictureOwner.end()) violation("the picture of " + e.tag + " is not on the server");
                else if (p->second != e.tag)
                    violation("the picture of " + e.tag + " went to the unit row of " + p->second);
            }
        }
        for (const Other& o : others_) {
            const ServerRow r = rowsOf(o.tag);
            if (r.open > 0 || r.endedBy == "ROSSI") continue;
            bool named = false, loadedSince = false;
            for (const Box& b : boxes_)
                if (b.step >= o.step && b.text.find("ROSSI") != std::string::npos) named = true;
            // A load between the other save and the step that closed it (not the reload after it).
            for (const Load& l : loads_)
                if (l.step > o.step && (o.closedAt == 0 || l.step < o.closedAt) && l.parcel == o.parcel)
                    loadedSince = true;
            if (!named && !loadedSince)
                violation("ROSSI's save " + o.tag + " (step " + std::to_string(o.step) + ") was closed at step " +
                          std::to_string(o.closedAt) + " by " +
                          (r.endedBy.empty() ? "nobody named" : r.endedBy) + " with no load since and no box naming ROSSI");
        }
    }

    std::string report(bool always = false) const {
        if (violations_.empty() && !always) return "";
        std::string out = std::string(violations_.empty() ? "SIMULATION PASSED" : "SIMULATION FAILED") +
                          " seed=" + std::to_string(seed_) + "\n steps:\n";
        for (std::size_t i = 0; i < steps_.size(); ++i) out += "  " + std::to_string(i + 1) + ". " + steps_[i] + "\n";
        out += " replay: " + replay_ + "\n broken:\n";
        for (const std::string& v : violations_) out += "  - " + v + "\n";
        out += " boxes:\n";
        for (const Box& b : boxes_) out += "  [" + std::to_string(b.step) + "] " + clip(b.text) + "\n";
        return out;
    }

private:
    static constexpr const char* kNotKept = "Le modifiche non si sono potute conservare fuori dalla cartella temporanea";
    static constexpr const char* kNotRemoved = "Le modifiche conservate non si sono potute rimuovere: ";
    static constexpr const char* kKeptSetAside = "conservate da un'esecuzione precedente non sono leggibili: sono messe da parte in ";
    static constexpr const char* kKeptNotOffered = " non sono riproposte: ";
    static constexpr const char* kReceived = "Il server ha ricevuto il salvataggio del ";
    enum class State { Pending, Superseded, Dropped, Abandoned, Damaged };
    struct Edit {
        std::string tag, unit, parcel;
        int number;
        bool isNew, picture;
        State state;
        bool attempted;
        int step;
        int copies = 0;
        bool held = false;
        std::string what;
        std::function<std::string()> holds;
    };
    void changedItsMind(const std::string& unit) {
        auto d = daughterOf_.find(unit);
        if (d == daughterOf_.end()) return;
        auto it = package_.find(d->second);
        if (it != package_.end()) {
            edits_[it->second].state = State::Superseded;
            package_.erase(it);
        }
        daughterOf_.erase(d);
    }
    struct Other {
        std::string tag, parcel;
        int step;
        int closedAt;
    };
    struct Load {
        int step;
        std::string parcel;
    };

    static std::string clip(const std::string& s) {
        std::string t = s.substr(0, 300);
        std::replace(t.begin(), t.end(), '\r', '|');
        std::replace(t.begin(), t.end(), '\n', '|');
        return t;
    }
    // The paths inside the user's folder a box names.
    std::vector<std::filesystem::path> pathsIn(const std::string& text) const {
        std::vector<std::filesystem::path> out;
        if (userFolder_.empty()) return out;
        for (std::size_t at = text.find(userFolder_); at != std::string::npos; at = text.find(userFolder_, at + 1)) {
            std::size_t end = text.find_first_of("\r\n ", at);
            std::string p = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            while (!p.empty() && (p.back() == '.' || p.back() == ',' || p.back() == ':' || p.back() == ';' || p.back() == ')')) p.pop_back();
            out.emplace_back(p);
        }
        return out;
    }
    bool namedInABox(int since, const std::function<bool(const std::filesystem::path&)>& exists) const {
        for (const Box& b : boxes_)
            if (b.step >= since)
                for (const auto& p : pathsIn(b.text))
                    if (exists(p)) return true;
        return false;
    }
    // A box at or after the step said the package's changes could not be copied out of the temp
    // folder, and so that a kill before the save loses them.
    bool saidNotKept(int since) const {
        return std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) {
            return b.step >= since && b.text.find(kNotKept) != std::string::npos;
        });
    }
    bool boxSince(int step) const {
        return std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) {
            return b.step >= step && b.text.find("Salvataggio completato") == std::string::npos;
        });
    }
    // A box since the last look that says the kept copy was set aside in a folder that is there:
    // its edits are named by that box (the end checks the folder), and no later save of the
    // package answers for them. The copy is the one a fresh load left waiting, or the package's.
    void keptCopySetAside(const std::function<bool(const std::filesystem::path&)>& exists) {
        for (std::size_t b = setAsideFrom_; b < boxes_.size(); ++b) {
            const std::string& t = boxes_[b].text;
            if (t.find(kKeptSetAside) == std::string::npos && t.find(kKeptNotOffered) == std::string::npos) continue;
            const auto paths = pathsIn(t);
            if (std::any_of(paths.begin(), paths.end(), exists)) (kept_.empty() ? package_ : kept_).clear();
        }
        setAsideFrom_ = boxes_.size();
    }
    // A box that says the changes stay in a folder: the folder is there when the load ends.
    void checkNamedFolders(const std::function<bool(const std::filesystem::path&)>& exists) {
        // A later box that names where the copy is now (set aside at a new start) answers for it.
        auto movedSince = [&](std::size_t b) {
            for (std::size_t later = b + 1; later < boxes_.size(); ++later)
                if (boxes_[later].text.find("messe da parte in ") != std::string::npos ||
                    boxes_[later].text.find("Sono conservate in ") != std::string::npos)
                    for (const auto& p : pathsIn(boxes_[later].text))
                        if (exists(p)) return true;
            return false;
        };
        // A box that says a removal failed names what was to go (changes the server holds, or that
        // the clerk let go), not a place that keeps them: removed later, it says nothing false.
        for (std::size_t b = checkedBoxes_; b < boxes_.size(); ++b)
            if ((boxes_[b].text.find("restano in ") != std::string::npos || boxes_[b].text.find("conservat") != std::string::npos) &&
                boxes_[b].text.rfind(kNotRemoved, 0) != 0)
                for (const auto& p : pathsIn(boxes_[b].text))
                    if (!exists(p) && !movedSince(b))
                        violation("box at step " + std::to_string(boxes_[b].step) + " names " + p.string() +
                                  ", which is not there after the load");
        checkedBoxes_ = boxes_.size();
    }

    int seed_ = 0;
    int tags_ = 0;
    int flats_ = 0;
    int damagedAt_ = 0;
    std::size_t savingFrom_ = 0;
    std::size_t loadingFrom_ = 0;
    std::size_t checkedBoxes_ = 0;
    std::size_t setAsideFrom_ = 0;
    std::string userFolder_;
    std::string replay_;
    std::string packageParcel_;
    std::map<std::string, std::size_t> package_;  // unit key -> its latest edit in the package
    std::map<std::string, std::size_t> kept_;
    std::map<std::string, std::string> daughterOf_;  // a daughter's unit key -> its transformation's     // the same of a package a fresh load put aside
    std::vector<Edit> edits_;
    std::vector<Other> others_;
    std::vector<Load> loads_;
    std::vector<Box> boxes_;
    std::vector<std::string> steps_;
    std::vector<std::string> violations_;
};

}  // namespace savesim
