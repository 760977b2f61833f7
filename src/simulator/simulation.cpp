/*
 * Plays one run of the game without a screen and returns its report as JSON, or says why a game
 * cannot start. A run is an in-memory game filled from a save; each frame the autoplayer acts, the
 * world advances and the recorder takes stock, until the goal, the time limit or another end is
 * met. The recorder asks the game for little: it infers kills, deaths, rebirths and purchases from
 * integer writes to the store, and the current scene from a hook. Both callbacks must be in place
 * before the boot, and the autoplayer is attached only after it. Purchases are queued while the
 * frame runs, judged when it ends, and settled later against the coins earned since.
 */
#include "simulator/simulation.hpp"

#include "app/game.hpp"
#include "combat/knightBehavior.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"
#include "simulator/autoplayer.hpp"
#include "simulator/upgradeChoice.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace vigil {

using nlohmann::json;

// Sets `error` only when it returns nothing. The "none" that text() gives for an unset goal is
// refused here.
std::optional<Goal> Goal::parse(const std::string& text, std::string& error) {
    Goal g;
    // Takes digits only, so signs, spaces and an empty rest fail. The limit is tested before each
    // further digit, which keeps the int from overflowing: 100000 may still grow to 1000009, but
    // an eighth digit is refused.
    auto count = [&](const std::string& rest, int lo) -> std::optional<int> {
        int v = 0;
        for (char c : rest) {
            if (c < '0' || c > '9' || v > 100000) return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (rest.empty() || v < lo) return std::nullopt;
        return v;
    };
    if (text == "demon") {
        g.kind = Kind::Demon;
        return g;
    }
    for (const auto& [prefix, kind, lo] :
         {std::tuple{"stage:", Kind::Stage, 1}, std::tuple{"rebirths:", Kind::Rebirths, 1}}) {
        const std::string p = prefix;
        // rfind from position 0 matches only at the start. A right prefix with a bad number, such
        // as stage:0, falls through to the error below.
        if (text.rfind(p, 0) == 0) {
            if (const auto n = count(text.substr(p.size()), lo)) {
                g.kind = kind;
                g.count = *n;
                return g;
            }
        }
    }
    error = "--until expects stage:N, demon or rebirths:K, not \"" + text + "\"";
    return std::nullopt;
}

std::string Goal::text() const {
    switch (kind) {
    case Kind::None:
        return "none";
    case Kind::Stage:
        return "stage:" + std::to_string(count);
    case Kind::Demon:
        return "demon";
    case Kind::Rebirths:
        return "rebirths:" + std::to_string(count);
    }
    return "none";
}

namespace {

namespace k = progressKey;

// Measured from lastProgress_ on the game's clock, not in frames or real time.
constexpr double kStuckSeconds = 900; // game seconds with no kill, death or scene: the player is stuck
// A purchase's coins a minute: its share of what came in over the five minutes after it.
constexpr double kRateWindow = 300;
// The longest a stage is taken to last in the purchase table (see judgePurchases).
constexpr double kLongestStage = 3600;
// Strikes a second of the auto-attack buff: one every 0.15 s.
constexpr double kAutoStrikes = 1 / 0.15;

// One purchase while the frame runs; judged once the frame is over and the game shows it.
struct Purchase {
    // "speed" or "auto" for a buff, otherwise a name that itemNamed() must recognise, or the
    // purchase gets no row.
    std::string item;
    std::int32_t level = 0; // the level bought; 0 for a skill's unlock and for a buff
    double at = 0;
    std::int32_t stage = 0;
    bool finalFight = false;
};

// One stage number of the first cycle, as the charts want it.
struct StageRecord {
    // Game seconds; -1 means not yet. Each is set once, so the pair spans the first visit only,
    // while kills and deaths add up over later visits too.
    double entered = -1, left = -1;
    std::int64_t kills = 0, deaths = 0;
    // The two sums are divided by `sightings` in finish(); bossHp is simply the last boss seen.
    double dpsSum = 0, hpSum = 0, bossHp = 0;
    std::int64_t sightings = 0;
    std::int32_t mobLvl = 0;
};

// Watches a run through the store's writes, the scenes and the autoplayer's sightings, and keeps
// what the report needs.
class Recorder {
public:
    // Whatever the store holds now becomes the starting point that later writes are compared with,
    // so the save must already be in it. The policy is kept by reference and must outlive the
    // recorder.
    Recorder(Engine& engine, const Policy& policy) : engine_(engine), policy_(policy) {
        for (const auto& e : engine.store.entries())
            if (const auto* i = std::get_if<std::int32_t>(&e.value)) known_[e.key] = *i;
        coins_ = value(k::currentCoins);
        rebirths_ = value(k::rebirthCount);
        stage_ = 0;
    }

    double now() const { return engine_.clock.time(); }

    // Turns one write into at most one event. The old value is taken before known_ is overwritten,
    // and most branches need a previous value: the first write of a key is a default being set,
    // not a step up.
    void stored(std::string_view key, const Store::Value& v) {
        const auto* iv = std::get_if<std::int32_t>(&v);
        if (!iv) return;
        const std::int32_t val = *iv;
        const auto old = known_.find(std::string(key));
        const bool had = old != known_.end();
        const std::int32_t before = had ? old->second : 0;
        known_[std::string(key)] = val;

        if (key == k::currentCoins) {
            // Only differences count: 100, then 130, then 50 gives 30 earned and 80 spent. Any
            // drop counts as spent, and also goes to the frame's total that judgePurchases() uses
            // as a price.
            if (val > coins_)
                earned_ += val - coins_;
            else
                spent_ += coins_ - val, frameSpent_ += coins_ - val;
            coins_ = val;
        } else if (key == k::stageNum) {
            enterStage(val);
        } else if (key == k::deathCount && had && val == before + 1) {
            died();
        } else if (key == k::killCount && had && val > before) {
            // A write that raises the counter is one kill, however far it rises.
            ++kills_;
            lastProgress_ = now();
            if (StageRecord* r = current()) ++r->kills;
        } else if (key == k::rebirthCount && had && val == before + 1) {
            // From here current() returns null, so the per-stage records stay those of the first
            // cycle. The new map collects the stage times of the cycle that begins.
            ++rebirths_;
            rebirthTimes_.push_back(now());
            cycleStages_.emplace_back();
            inRow_ = 0;
        } else if ((key == k::speedTimer && val == balanceOf(engine_).buffs.speedSeconds) ||
                   (key == k::autoTimer && val == balanceOf(engine_).buffs.autoSeconds)) {
            // A timer written at its full length marks the start of a buff; the countdown writes
            // lower values and is ignored.
            const std::string buff = key == k::speedTimer ? "speed" : "auto";
            ++buffs_[buff];
            pending_.push_back({buff, 0, now(), stage_, scene_ == "scene_final_fight"});
        } else if (had && val == before + 1) {
            // A level bought: the level keys move by one only through a purchase.
            static const std::map<std::string_view, std::string_view> items = {
                {k::strLvl, "str"},
                {k::agiLvl, "agi"},
                {k::hpLvl, "hp"},
                {k::spLvl, "sp"},
                {k::swordLvl, "sword"},
                {k::skillHealLvl, "heal"},
                {k::skillDoubleDamageLvl, "double_damage"},
                {k::skillHealActive, "heal"},
                {k::skillDoubleDamageActive, "double_damage"}};
            // The skills' active flags go from 0 to 1 when unlocked, so they pass the same
            // one-step test as a level and are told apart just below.
            if (const auto it = items.find(key); it != items.end()) {
                const std::string name(it->second);
                ++bought_[name];
                if (!firstBought_.count(name)) firstBought_[name] = now();
                const bool unlock = key == k::skillHealActive || key == k::skillDoubleDamageActive;
                pending_.push_back({name, unlock ? 0 : val, now(), stage_, scene_ == "scene_final_fight"});
            }
        }
    }

    // Names are compared in lower case, so the case the game loads a scene by does not matter.
    void sceneLoaded(const std::string& name) {
        lastProgress_ = now();
        std::string s = name;
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        scene_ = s;
        if (s == "scene_final_fight") {
            // Opened as "unfinished"; died() turns it into "loss", the credits into "victory", and
            // finish() into "left" if the run ended in another scene.
            finals_.push_back(
                {{"at", now()}, {"stage", stage_}, {"rebirths_before", rebirths_}, {"result", "unfinished"}});
            if (firstWarp_.is_null()) firstWarp_ = {{"at", now()}, {"stage", stage_}};
        } else if (s == "scene_credits") {
            if (!finals_.empty() && finals_.back()["result"] == "unfinished") finals_.back()["result"] = "victory";
            finalInRow_ = 0;
            // Only the first victory is dated. The rebirths noted with it include those the save
            // came with.
            if (demonAt_ < 0) demonAt_ = now(), demonCycle_ = rebirths_;
            ++victories_;
        } else if (engine_.world.scenes().stageNumber(s) > 0 && stage_ == 0) {
            // The first stage is entered before any stage number is written.
            const HeroVariables* h = heroState();
            // The hero's level stands in for the stage number, at least 1, also when no hero state
            // is found yet.
            enterStage(h ? std::max(h->currentLvl, 1) : 1);
        }
    }

    // Called when the autoplayer engages an enemy. The kind is remembered first, since died()
    // blames the last one sighted, even where no stage record applies.
    void sighted(const Autoplayer::Sighting& s, const Autoplayer& player) {
        lastFoe_ = s.kind;
        StageRecord* r = current();
        if (!r || s.kind == "bossDemon") return;
        if (s.boss) {
            r->bossHp = s.maxHp;
            return;
        }
        const autoplay::Shop shop = player.shop();
        // Expected damage a second: a strike worth 12 at 5 taps a second adds 60. A negative tap
        // rate counts as none.
        r->dpsSum += autoplay::expectedStrike(shop) * std::max(policy_.tapsPerSecond, 0.0);
        r->hpSum += s.maxHp;
        ++r->sightings;
    }

    // Once a frame: the buffs' time, the purchases of the frame and the rows of the timeline.
    void afterFrame(double sampleEvery) {
        const double dt = engine_.clock.exactDelta();
        // Must come before frameSpent_ is cleared, as that is what a lone purchase is priced by.
        if (!pending_.empty()) judgePurchases();
        if (!open_.empty() && now() >= nextSettle_) settlePurchases(false);
        frameSpent_ = 0;
        if (const HeroVariables* h = heroState()) {
            if (h->speedMultiplier) speedUp_ += dt;
            if (h->autoAttack) autoUp_ += dt;
        }
        if (now() >= nextSample_) {
            // Advancing by the interval rather than from the current time keeps rows on a fixed
            // grid: with 60 they fall due at 0, 60, 120. An interval of 0 gives a row every frame.
            nextSample_ += sampleEvery;
            sample();
        }
    }

    // Adds no row while there is no hero state. Scenes without a knight repeat the last maximum
    // health known.
    void sample() {
        const HeroVariables* h = heroState();
        if (!h) return;
        SceneObject* hero = engine_.world.find("Hero");
        const knightBehavior* kb = hero ? hero->get<knightBehavior>() : nullptr;
        if (kb) lastMaxHp_ = kb->currentMaxHp();
        // A row is a bare array, so its readers depend on this order of columns.
        timeline_.push_back({std::round(now() * 10) / 10, h->currentLvl, rebirths_, h->current_coins, earned_, spent_,
                             h->damage, h->critDamage, lastMaxHp_, h->mobLvl, deaths_, kills_, victories_});
    }

    // Writes of the stage number count as progress too, as do scene loads, kills and deaths.
    bool stuck() const { return now() - lastProgress_ > kStuckSeconds; }
    std::int32_t stage() const { return stage_; }
    std::int32_t stageReached() const { return stageReached_; }
    // Rebirths made during this run only, unlike rebirths_, which starts from the save's count.
    std::int64_t rebirths() const { return static_cast<std::int64_t>(rebirthTimes_.size()); }
    bool demonDefeated() const { return demonAt_ >= 0; }

    // Call it once, at the end: it adds a last timeline row, closes the current stage and settles
    // the open purchases, which must happen before the report copies them. It also serves a run
    // that never booted, where nearly everything is zero or empty.
    json finish(const std::string& end) {
        sample();
        if (StageRecord* r = current(); r && r->left < 0) r->left = now();
        json deaths = json::object();
        for (const auto& [s, n] : deathsPerStage_) deaths[std::to_string(s)] = n;
        if (finalDeaths_ > 0) deaths["final"] = finalDeaths_;
        settlePurchases(true);
        json stages = json::array();
        for (const auto& [s, r] : firstCycle_) {
            json row = {{"stage", s},
                        {"entered", r.entered},
                        {"seconds", r.left >= 0 ? r.left - r.entered : now() - r.entered},
                        {"kills", r.kills},
                        {"deaths", r.deaths},
                        {"mob_lvl", r.mobLvl}};
            // Without a sighting the averages are left out rather than divided by zero.
            if (r.sightings > 0) {
                row["knight_dps"] = r.dpsSum / r.sightings;
                row["enemy_hp"] = r.hpSum / r.sightings;
            }
            if (r.bossHp > 0) row["boss_hp"] = r.bossHp;
            stages.push_back(row);
        }
        json cycles = json::array();
        for (const auto& c : cycleStages_) {
            json t = json::object();
            for (const auto& [s, at] : c) t[std::to_string(s)] = at;
            cycles.push_back(t);
        }
        // Keeps the buff uptimes finite when no game time has passed.
        const double total = std::max(now(), 1e-9);
        if (!finals_.empty() && finals_.back()["result"] == "unfinished" && scene_ != "scene_final_fight")
            finals_.back()["result"] = "left";
        // Things that never happened are null, not -1: the first warp and the two entries on the
        // demon's defeat.
        return {
            {"end", end},
            {"game_seconds", now()},
            {"stage_reached", stageReached_},
            {"time_to_stage", cycles.empty() ? json::object() : cycles[0]},
            {"cycles", cycles},
            {"deaths", deaths_},
            {"final_fight_deaths", finalDeaths_},
            {"deaths_per_stage", deaths},
            {"killed_by", killedBy_},
            {"most_deaths_in_a_row",
             {{"count", mostInRow_}, {"stage", mostInRowStage_}, {"final_fight", mostInRowFinal_}}},
            {"kills", kills_},
            {"coins", {{"earned", earned_}, {"spent", spent_}, {"final", coins_}}},
            {"levels_bought", bought_},
            {"first_bought", firstBought_},
            {"buffs_bought", buffs_},
            {"buff_uptime", {{"speed", speedUp_ / total}, {"auto", autoUp_ / total}}},
            {"first_warp", firstWarp_},
            {"final_fights", finals_},
            {"demon_defeated_at", demonAt_ >= 0 ? json(demonAt_) : json()},
            {"demon_defeated_after_rebirths", demonAt_ >= 0 ? json(demonCycle_) : json()},
            {"victories", victories_},
            {"rebirths", rebirthTimes_},
            {"stages", stages},
            {"stage_changes", stageChanges_},
            {"purchases", purchases_},
            {"timeline", timeline_},
        };
    }

private:
    std::int32_t value(std::string_view key) const {
        const auto it = known_.find(std::string(key));
        return it == known_.end() ? 0 : it->second;
    }

    // The reference is kept between calls and looked up again when it is empty. The result can be
    // null, for instance before the hero exists, so callers check it.
    const HeroVariables* heroState() {
        if (!heroState_) heroState_ = engine_.world.findAny("HeroVariables");
        SceneObject* o = heroState_.get();
        return o ? o->get<HeroVariables>() : nullptr;
    }

    // The record of the present stage, created on first use; null before any stage and after the
    // first rebirth of the run. The pointer stays valid as the map grows.
    StageRecord* current() {
        if (rebirths_ > initialRebirths() || stage_ <= 0) return nullptr;
        return &firstCycle_[stage_];
    }
    std::int32_t initialRebirths() const { return rebirthsAtStart_; }

    // Also called when the same stage is written again, which then mostly just counts as progress.
    void enterStage(std::int32_t stage) {
        lastProgress_ = now();
        if (stage != stage_) stageChanges_.push_back({std::round(now() * 10) / 10, stage});
        // Falling back a stage keeps the streak: a death on 5 and another after dropping to 4 are
        // two in a row. Climbing, or a write of stage 1, ends it.
        if (stage > stage_ || stage == 1) inRow_ = 0;
        // Has to run before stage_ changes, while current() is still the stage being left. If 3 is
        // entered at 100 and left at 160, a return at 200 leaves those times alone.
        if (StageRecord* r = current(); r && stage != stage_ && r->left < 0) r->left = now();
        stage_ = stage;
        stageReached_ = std::max(stageReached_, stage);
        if (cycleStages_.empty()) cycleStages_.emplace_back();
        auto& times = cycleStages_.back();
        // The first arrival in each cycle is kept; later returns do not move it.
        if (!times.count(stage)) times[stage] = now();
        if (StageRecord* r = current(); r && r->entered < 0) {
            r->entered = now();
            const HeroVariables* h = heroState();
            r->mobLvl = h ? h->mobLvl : 0;
        }
    }

    void died() {
        lastProgress_ = now();
        ++deaths_;
        // A fall to the demon counts as every death does, under the final fight's own name: the
        // demon's losses in a row are those between two victories over it.
        if (scene_ == "scene_final_fight") {
            if (!finals_.empty()) finals_.back()["result"] = "loss";
            ++finalDeaths_;
            ++killedBy_["bossDemon"];
            // The demon's streak has its own counter, cleared by a victory and not by stages, but
            // competes for the same maximum. On a tie the earlier streak stays.
            if (++finalInRow_ > mostInRow_) mostInRow_ = finalInRow_, mostInRowStage_ = stage_, mostInRowFinal_ = true;
            return;
        }
        ++deathsPerStage_[stage_];
        // "?" stands for a death before any enemy was sighted.
        ++killedBy_[lastFoe_.empty() ? "?" : lastFoe_];
        if (StageRecord* r = current()) ++r->deaths;
        if (++inRow_ > mostInRow_) mostInRow_ = inRow_, mostInRowStage_ = stage_, mostInRowFinal_ = false;
    }

    // What each purchase of the frame did, by the game's own formulas against the enemies the
    // player met lately (the planner's model of a stage): the seconds a stage takes with and
    // without it. The kills come that much sooner, so that share of the coins after it came
    // through it: over the next five minutes for its coins a minute, over its length (a buff) or
    // the rest of the run (a lasting purchase) for the coins it earned back.
    void judgePurchases() {
        // The queue is emptied even when no autoplayer is attached yet, so writes made during the
        // boot are dropped instead of judged later.
        const std::int64_t paid = frameSpent_;
        std::vector<Purchase> bought;
        bought.swap(pending_);
        if (!player_) return;
        // Hides the method now() in this function; times come from p.at. The shop is the one after
        // the whole frame, so two strength levels bought together, 6 and 7, are both judged as the
        // step from 6 to 7.
        const autoplay::Shop now = player_->shop();
        for (const Purchase& p : bought) {
            // For a level, `with` stays the present shop and `before` loses the level. For a buff
            // it is the reverse: `before` stays and `with` gains the effect.
            autoplay::Shop before = now, with = now;
            std::int32_t price = 0;
            if (p.item == "speed" || p.item == "auto") {
                if (p.item == "speed")
                    with.walkSeconds /= 2;
                else
                    with.tapsPerSecond += kAutoStrikes;
                // The list price, replaced below by the coins actually paid if this was the
                // frame's only purchase.
                price = balanceOf(engine_).buffPrice(now.str);
            } else {
                const auto item = itemNamed(p.item);
                if (!item) continue;
                before = unbuy(now, *item, p.level == 0);
                price = autoplay::price(before, *item);
            }
            // One purchase in the frame costs what left the coins; a buff that cost nothing was
            // a rewarded video's.
            if (bought.size() == 1) price = static_cast<std::int32_t>(std::min<std::int64_t>(paid, 999999999));
            // The model prices the deaths a weak knight would suffer into a stage's seconds; past an
            // hour a stage is one he does not get through, and more says nothing more.
            const double tBefore = std::min(autoplay::stageCost(before), kLongestStage);
            const double tAfter = std::min(autoplay::stageCost(with), kLongestStage);
            json row = {{"item", p.item},
                        {"level", p.level},
                        {"at", p.at},
                        {"stage", p.stage},
                        {"price", price},
                        {"stage_seconds_gained", std::round((tBefore - tAfter) * 100) / 100},
                        {"coins_per_minute_gained", 0},
                        {"earned_back", 0}};
            if (p.finalFight) row["final_fight"] = true;
            const bool buff = p.item == "speed" || p.item == "auto";
            // A stage that drops from 100 to 80 seconds gives 0.2. If both times hit the hour's
            // cap the share is 0.
            const double share = tBefore > 0 ? 1 - tAfter / tBefore : 0;
            const Balance::Buffs& buffs = balanceOf(engine_).buffs;
            const double lasts = p.item == "speed" ? buffs.speedSeconds : buffs.autoSeconds;
            // The index stays good because rows are only ever appended. An end of -1 marks a
            // lasting purchase, settled when the run ends.
            open_.push_back({purchases_.size(), earned_, share, p.at, buff ? p.at + lasts : -1});
            purchases_.push_back(std::move(row));
        }
    }

    // A purchase's coins a minute once five minutes have passed, and its coins earned back once
    // its time is over (a buff's length; a lasting one's at the end of the run): its share of the
    // coins that came in meanwhile.
    void settlePurchases(bool atEnd) {
        // At most one pass per game second, so a buff may be settled up to about a second late.
        nextSettle_ = now() + 1;
        for (OpenPurchase& o : open_) {
            const double span = now() - o.at;
            const double came = static_cast<double>(earned_ - o.earnedBefore);
            if (!o.rateSet && (atEnd || span >= kRateWindow)) {
                o.rateSet = true;
                // Coins a minute, to two decimals: a share of 0.2 with 3000 coins in 300 seconds
                // gives 120. At the end of a run the span may be shorter than the window; a second
                // or less gives 0.
                purchases_[o.index]["coins_per_minute_gained"] =
                    span > 1 ? std::round(o.share * came / span * 6000) / 100 : 0.0;
            }
            if (!o.settled && (atEnd || (o.until >= 0 && now() >= o.until))) {
                o.settled = true;
                purchases_[o.index]["earned_back"] = std::round(o.share * came);
            }
        }
        // An entry needs both figures before it goes; a buff's two usually come due at different
        // times.
        std::erase_if(open_, [](const OpenPurchase& o) { return o.rateSet && o.settled; });
    }

    static std::optional<autoplay::Item> itemNamed(const std::string& name) {
        for (autoplay::Item i : autoplay::kItems)
            if (autoplay::itemName(i) == name) return i;
        return std::nullopt;
    }

    // The shop as it was a level before.
    static autoplay::Shop unbuy(autoplay::Shop s, autoplay::Item item, bool unlock) {
        using autoplay::Item;
        switch (item) {
        case Item::Strength:
            --s.str;
            break;
        case Item::Agility:
            --s.agi;
            break;
        case Item::Hp:
            --s.hp;
            break;
        case Item::Sp:
            --s.sp;
            break;
        case Item::Sword:
            --s.sword;
            break;
        case Item::Heal:
            // An unlock is undone by the flag alone, leaving the level as it is. The void casts
            // give both arms of the conditional one type.
            unlock ? void(s.healUnlocked = false) : void(--s.heal);
            break;
        case Item::DoubleDamage:
            unlock ? void(s.doubleDamageUnlocked = false) : void(--s.doubleDamage);
            break;
        }
        return s;
    }

    Engine& engine_;
    const Policy& policy_;
    Ref heroState_;
    // The last integer written under each key, which stored() compares the next write with.
    std::map<std::string, std::int32_t, std::less<>> known_;
    std::string scene_;
    std::int32_t coins_ = 0, stage_ = 0, stageReached_ = 0;
    std::int64_t earned_ = 0, spent_ = 0, kills_ = 0, deaths_ = 0, victories_ = 0;
    std::int64_t rebirths_ = 0, rebirthsAtStart_ = 0;
    std::int64_t inRow_ = 0, mostInRow_ = 0;
    std::int32_t mostInRowStage_ = 0;
    std::int32_t lastMaxHp_ = 0;
    std::map<std::int32_t, std::int64_t> deathsPerStage_;
    // Filled through current(), hence the first cycle only; cycleStages_ below holds arrival times
    // for every cycle.
    std::map<std::int32_t, StageRecord> firstCycle_;
    std::vector<std::map<std::int32_t, double>> cycleStages_;
    std::map<std::string, std::int64_t> bought_, buffs_, killedBy_;
    std::string lastFoe_;
    std::map<std::string, double> firstBought_;
    std::vector<double> rebirthTimes_;
    json firstWarp_;
    json finals_ = json::array();
    double demonAt_ = -1;
    std::int64_t demonCycle_ = 0;
    double speedUp_ = 0, autoUp_ = 0;
    double nextSample_ = 0, lastProgress_ = 0;
    json timeline_ = json::array();
    json stageChanges_ = json::array();
    std::int64_t finalDeaths_ = 0, finalInRow_ = 0;
    bool mostInRowFinal_ = false;
    std::vector<Purchase> pending_;
    struct OpenPurchase {
        std::size_t index;
        std::int64_t earnedBefore;
        double share, at, until;
        bool rateSet = false, settled = false;
    };
    std::vector<OpenPurchase> open_;
    double nextSettle_ = 0;
    // Coins that left during the present frame, cleared in afterFrame().
    std::int64_t frameSpent_ = 0;
    json purchases_ = json::array();
    // Null until watch() is called; judgePurchases() records nothing without it.
    const Autoplayer* player_ = nullptr;

public:
    // Must be called before the run starts. The constructor sets only rebirths_, so a save with 3
    // rebirths would otherwise compare 3 with 0 and look past its first cycle, with no stage
    // records kept.
    void startRebirths(std::int64_t n) { rebirths_ = rebirthsAtStart_ = n; }
    void watch(const Autoplayer* player) { player_ = player; }
};

// A stage goal looks at the highest stage entered, so falling back does not undo it; a rebirth
// goal counts this run's rebirths, not the save's.
bool reached(const Goal& goal, const Recorder& r) {
    switch (goal.kind) {
    case Goal::Kind::None:
        return false;
    case Goal::Kind::Stage:
        return r.stageReached() >= goal.count;
    case Goal::Kind::Demon:
        return r.demonDefeated();
    case Goal::Kind::Rebirths:
        return r.rebirths() >= goal.count;
    }
    return false;
}

} // namespace

namespace {

// The game a run plays: in memory, from the save it starts from.
std::unique_ptr<Game> gameFor(const SimulationOptions& o) {
    GameOptions g;
    g.dataDir = o.dataDir;
    g.memoryStore = true;
    g.seed = o.seed;
    g.quietLog = true;
    g.filmPictures = false; // nothing is drawn: the intro is timed, not decoded
    auto game = std::make_unique<Game>(g);
    Store& store = game->store();
    // Written before the boot, and before simulate() creates its recorder, so these are starting
    // values and not events. An entry that is not an integer must hold a string, or std::get
    // throws.
    for (const auto& e : o.save) {
        if (const auto* i = std::get_if<std::int32_t>(&e.value))
            store.setInt(e.key, *i);
        else
            store.setString(e.key, std::get<std::string>(e.value));
    }
    return game;
}

} // namespace

// Boots a throwaway game with the same options; an empty string means it starts.
std::string whyNoStart(const SimulationOptions& o) {
    const auto game = gameFor(o);
    return game->boot() ? std::string() : game->bootFailure();
}

// Runs in game time: `hours` limits the game's clock, and with 0 or less no frame is played and
// the end is "time". The save's rebirths are handed over first, then the callbacks, then the boot.
json simulate(const SimulationOptions& o) {
    const auto made = gameFor(o);
    Game& game = *made;
    Store& store = game.store();
    Engine& engine = game.engine();
    Recorder recorder(engine, o.policy);
    recorder.startRebirths(store.getInt(progressKey::rebirthCount));
    game.observedStore().setListener([&](std::string_view key, const Store::Value& v) { recorder.stored(key, v); });
    engine.world.hooks().onSceneLoaded = [&](const std::string& name) { recorder.sceneLoaded(name); };

    json run = {{"seed", o.seed}, {"policy", o.policy.name}};
    // The report keeps its usual fields, so a reader needs only `end` to notice; the fields added
    // after the loop are absent.
    if (!game.boot()) {
        run.update(recorder.finish("no_start"));
        return run;
    }
    Autoplayer player(engine, o.policy);
    recorder.watch(&player);
    player.onEngaged = [&](const Autoplayer::Sighting& s) { recorder.sighted(s, player); };

    const double limit = std::max(o.hours, 0.0) * 3600;
    // Frames run on while a window pauses the game; past this many the run is stuck in one.
    const auto maxFrames = static_cast<std::uint64_t>(std::ceil(limit / o.frameTime * 1.5)) + 36000;
    // About 200 reports over a full run, but no more than one per game second.
    const double progressEvery = std::max(limit / 200, 1.0);
    double nextProgress = 0;
    std::uint64_t frames = 0;
    std::string end = "time";
    while (engine.clock.time() < limit) {
        // The autoplayer gets time counted in frames, which moves on even while the game's clock
        // stands still, so it can act in a window that pauses the game.
        player.beforeFrame(static_cast<double>(frames) * o.frameTime);
        engine.world.frame(o.frameTime);
        ++frames;
        recorder.afterFrame(o.sampleEvery);
        // Tested first, so a frame that reaches the goal and also meets another end is reported as
        // "goal".
        if (reached(o.goal, recorder)) {
            end = "goal";
            break;
        }
        if (player.done()) {
            end = "stopped";
            break;
        }
        if (recorder.stuck() || frames > maxFrames) {
            end = "stuck";
            break;
        }
        if (engine.app.quitRequested()) {
            end = "quit";
            break;
        }
        if (o.progress && engine.clock.time() >= nextProgress) {
            nextProgress = engine.clock.time() + progressEvery;
            o.progress(limit > 0 ? engine.clock.time() / limit : 1);
        }
    }
    // Both callbacks refer to the local recorder, so they are detached before the report is made.
    game.observedStore().setListener(nullptr);
    engine.world.hooks().onSceneLoaded = nullptr;
    run.update(recorder.finish(end));
    if (end == "stuck") {
        // What the player was looking at: enough to find the screen a policy cannot get past.
        json controls = json::array();
        for (const SceneObject* obj : engine.world.objects())
            if (obj->activeInHierarchy() && obj->get<Button>()) controls.push_back(obj->path());
        run["stuck_on"] = {
            {"scene", engine.world.sceneName()}, {"controls", controls}, {"time_scale", engine.clock.timeScale()}};
    }
    run["frames"] = frames;
    run["scene"] = engine.world.sceneName();
    run["log_errors"] = engine.log.count(LogLevel::Error);
    // Reports completion also when the run ended early.
    if (o.progress) o.progress(1);
    return run;
}

} // namespace vigil
