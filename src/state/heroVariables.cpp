#include "state/heroVariables.hpp"

#include "platform/core/application.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/settings/settings.hpp"
#include "platform/store/store.hpp"
#include "state/balance.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <limits>

namespace vigil {

namespace k = progressKey;

void HeroVariables::created() {
    // The switches of the options start as the player last left them.
    soundActive = settings().musicOn;
    fxActive = settings().effectsOn;
    app().keepScreenAwake();
    world().surviveLoads(object());
}

void HeroVariables::update() {
    rampMusic();
    if (coins < current_coins) ++coins;
    chooseMusic();

    auto clampLevel = [](std::int32_t& level, std::int32_t max) {
        if (level > max)
            level = max;
        else if (level < 0)
            level = 0;
    };
    clampLevel(strLvl, strMax);
    clampLevel(agiLvl, agiMax);
    clampLevel(hpLvl, hpMax);
    clampLevel(spLvl, spMax);

    speedMultiplier = speedTimer > 0;
    autoAttack = autoTimer > 0;

    recomputeDerived();
}

void HeroVariables::recomputeDerived() {
    const Balance& rules = balanceOf(*this);
    damage = rules.damage(strLvl, swordLvl, defaultDamage);
    critDamage = rules.criticalBonus(agiLvl);
}

// --- whole-record protocols ----------------------------------------------------------------------

void HeroVariables::StartNewGame() {
    playButtonSfx();
    log().info("Data cleared");
    Store& s = store();
    writeInitialRecord(s, kTagCleared);

    coins = current_coins = s.getInt(k::currentCoins);
    strLvl = s.getInt(k::strLvl);
    agiLvl = s.getInt(k::agiLvl);
    hpLvl = s.getInt(k::hpLvl);
    spLvl = s.getInt(k::spLvl);
    swordLvl = s.getInt(k::swordLvl);
    skillDoubleDamageActive = false;
    skillHealActive = false;
    skillDoubleDamageLvl = s.getInt(k::skillDoubleDamageLvl);
    skillHealLvl = s.getInt(k::skillHealLvl);
    recomputeDerived(); // with the in-memory defaultDamage: the scene's base damage survives a new game
    loadStageAndBuffs();
    loadFirstTime();
}

void HeroVariables::ContinueGame() {
    playButtonSfx();
    StartGameTimer();
    Store& s = store();

    if (!s.hasKey(k::tag)) {
        writeInitialRecord(s, kTagValid); // one group: a kill leaves no record or all of it
        fullLoad();
        return;
    }
    switch (s.getInt(k::tag)) {
    case kTagValid:
        fullLoad();
        return;
    case kTagCleared:
        // New game already laid down the whole initial record and reset the hero in memory, so
        // all this continue has left to do is mark the save valid. Writing the initial record a
        // second time would wipe whatever was recorded since the new game: the "cutscene" flag
        // set while the cutscene played (so the road through "scene_after_cutscene" would show
        // the cutscene again), rewards, purchases, SP, buff time. Loading the store as it stands
        // picks all of that up, and after a new game with no play in between it is exactly the
        // initial record, with levels equal to those already in memory. The base damage is
        // the one exception: the store only ever holds 0 for it, and the value the scene data
        // gave the hero state stays, as it does through the new game itself.
        s.setInt(k::tag, kTagValid);
        fullLoad(KeepBaseDamage::Yes);
        return;
    default:
        return; // not a save we know how to read: leave the hero as it is
    }
}

void HeroVariables::fullLoad(KeepBaseDamage keep) {
    Store& s = store();
    // Play never leaves the balance outside 0 to the cap; a tampered save is brought inside it.
    coins = current_coins = std::clamp(s.getInt(k::currentCoins), 0, kCoinCap);
    // The store only ever holds 0 here: a base below that is a tampered save's, and would heal.
    if (keep == KeepBaseDamage::No) defaultDamage = std::max(s.getInt(k::defaultDamage), 0);
    strLvl = s.getInt(k::strLvl);
    agiLvl = s.getInt(k::agiLvl);
    hpLvl = s.getInt(k::hpLvl);
    spLvl = s.getInt(k::spLvl);
    // Purchases only ever raise a level: below 0 only a tampered save goes.
    swordLvl = std::max(s.getInt(k::swordLvl), 0);
    // A stored 0 never locks a skill again: flags only ever turn on.
    if (s.getInt(k::skillDoubleDamageActive) == 1) skillDoubleDamageActive = true;
    if (s.getInt(k::skillHealActive) == 1) skillHealActive = true;
    skillHealLvl = std::max(s.getInt(k::skillHealLvl), 0);
    skillDoubleDamageLvl = std::max(s.getInt(k::skillDoubleDamageLvl), 0);
    recomputeDerived();
    loadStageAndBuffs();
    loadFirstTime();
}

void HeroVariables::loadStageAndBuffs() {
    Store& s = store();
    // What play can write: stages from 1, enemy levels from 0, and at most a fresh buff's time.
    // A tampered save gets the nearest of those in memory; the store keeps its value until a write.
    mobLvl = std::max(s.getInt(k::mobLvl), 0);
    currentLvl = std::max(s.getInt(k::stageNum), 1);
    const Balance::Buffs& buffs = balanceOf(*this).buffs;
    speedTimer = std::clamp(s.getInt(k::speedTimer), 0, buffs.speedSeconds);
    autoTimer = std::clamp(s.getInt(k::autoTimer), 0, buffs.autoSeconds);
}

void HeroVariables::loadFirstTime() {
    const std::int32_t v = store().getInt(k::firstTime);
    if (v == 1)
        firstTime = true;
    else if (v == 0)
        firstTime = false;
}

// --- game timer ----------------------------------------------------------------------------------

void HeroVariables::StartGameTimer() {
    if (activeGameTimer) return;
    activeGameTimer = true;
    ++timerChain_;
    startSequence(increaseGameTime());
}

void HeroVariables::StopGameTimer() { activeGameTimer = false; }

Task HeroVariables::increaseGameTime() {
    const std::uint32_t chain = timerChain_;
    co_await wait(1.0);
    // Read back rather than counted here, so a new game's zero or another writer is respected.
    gameTimer = plusOne(store().getInt(k::gametime));
    store().setInt(k::gametime, gameTimer);
    if (activeGameTimer && chain == timerChain_) startSequence(increaseGameTime());
}

// --- rewards -------------------------------------------------------------------------------------

void HeroVariables::grant(std::int32_t reward) {
    // The readout jumps to the old balance and rolls up to the new one from there.
    coins = current_coins;
    const std::int64_t sum = std::int64_t{current_coins} + reward;
    current_coins = sum >= kCoinCap ? kCoinCap : saturate(sum);
}

void HeroVariables::giveReward(std::int32_t reward) {
    // No clip of its own: whatever the source holds, usually the last sword hit.
    if (fxActive && miscEffects)
        if (auto* source = miscEffects->get<SoundSource>()) source->play();
    grant(reward);
    Store::Group one(store()); // the kill and its coins: one commit on a kill's frame, not two
    incrementStored(k::killCount);
    store().setInt(k::currentCoins, current_coins);
}

void HeroVariables::addReward() {
    grant(balanceOf(*this).rewards.addRewardCoins);
    store().setInt(k::currentCoins, current_coins);
}

void HeroVariables::incrementStored(std::string_view key) { store().setInt(key, plusOne(store().getInt(key))); }

// --- purchases -----------------------------------------------------------------------------------

bool HeroVariables::spend(std::int32_t cost) {
    if (std::int64_t{coins} - cost < 0) return false;
    coins = current_coins = saturate(std::int64_t{current_coins} - cost);
    return true;
}

void HeroVariables::refreshProgressBar() {
    // The coin text would otherwise lag behind until its own next refresh.
    if (SceneObject* bar = find("ProgressBar")) invoke(*bar, "updateCashManually", {}, "ProgressbarBehavior");
}

void HeroVariables::buyLevel(std::int32_t cost, std::int32_t& level, std::string_view key) {
    if (!spend(cost)) return;
    level = plusOne(level); // the upgrade screen enforces the maxima, not this
    store().setInt(key, level);
    store().setInt(k::currentCoins, current_coins);
    refreshProgressBar();
}

void HeroVariables::increaseStrenght(std::int32_t cost) { buyLevel(cost, strLvl, k::strLvl); }
void HeroVariables::increaseAgility(std::int32_t cost) { buyLevel(cost, agiLvl, k::agiLvl); }
void HeroVariables::increaseHp(std::int32_t cost) { buyLevel(cost, hpLvl, k::hpLvl); }
void HeroVariables::increaseSp(std::int32_t cost) { buyLevel(cost, spLvl, k::spLvl); }
void HeroVariables::increaseSwordLvl(std::int32_t cost) { buyLevel(cost, swordLvl, k::swordLvl); }

void HeroVariables::buySkill(std::int32_t cost, bool skillActive, bool& unlocked, std::string_view activeKey,
                             std::int32_t& level, std::string_view levelKey) {
    if (!spend(cost)) return;
    if (skillActive) {
        level = plusOne(level);
        store().setInt(levelKey, level);
    } else {
        // The first purchase only unlocks; the level stays at its starting value.
        unlocked = true;
        store().setInt(activeKey, 1);
    }
    store().setInt(k::currentCoins, current_coins);
    refreshProgressBar();
}

void HeroVariables::increaseSkillHeal(std::int32_t cost, bool skillActive) {
    buySkill(cost, skillActive, skillHealActive, k::skillHealActive, skillHealLvl, k::skillHealLvl);
}

void HeroVariables::increaseSkillDamage(std::int32_t cost, bool skillActive) {
    buySkill(cost, skillActive, skillDoubleDamageActive, k::skillDoubleDamageActive, skillDoubleDamageLvl,
             k::skillDoubleDamageLvl);
}

// --- buffs ---------------------------------------------------------------------------------------

void HeroVariables::buyBuff(std::int32_t cost, std::int32_t seconds, std::int32_t& timer, std::string_view key) {
    if (!spend(cost)) return;
    timer = seconds; // a fresh buff, not added to what is left
    store().setInt(key, seconds);
    store().setInt(k::currentCoins, current_coins);
}

void HeroVariables::buySpeedBuffTime(std::int32_t cost) {
    buyBuff(cost, balanceOf(*this).buffs.speedSeconds, speedTimer, k::speedTimer);
}
void HeroVariables::buyAutoBuffTime(std::int32_t cost) {
    buyBuff(cost, balanceOf(*this).buffs.autoSeconds, autoTimer, k::autoTimer);
}

void HeroVariables::startSpeedBuffTime() {
    speedTimer = balanceOf(*this).buffs.speedSeconds;
    store().setInt(k::speedTimer, speedTimer);
}

void HeroVariables::startAutoBuffTime() {
    autoTimer = balanceOf(*this).buffs.autoSeconds;
    store().setInt(k::autoTimer, autoTimer);
}

// --- stage counters ------------------------------------------------------------------------------

void HeroVariables::increaseAndSaveStageNum() {
    currentLvl = plusOne(currentLvl);
    store().setInt(k::stageNum, currentLvl);
}

void HeroVariables::increaseStageNum() { currentLvl = plusOne(currentLvl); }

void HeroVariables::resetStageNumAndMobLvl() {
    // Stage numbers are 1-based; an unwritten or damaged "stageNum" must not show stage 0.
    currentLvl = std::max(store().getInt(k::stageNum), 1);
    // As the continue loads it: a tampered level below 0 would make every enemy heal the knight.
    mobLvl = std::max(store().getInt(k::mobLvl), 0);
}

// --- effect sounds -------------------------------------------------------------------------------

void HeroVariables::playEffect(const Ref& source, const std::string& clip) {
    if (!source) return;
    auto* s = source->get<SoundSource>();
    if (!s) return;
    // The clip goes on even with effects off, so the source always holds the latest effect.
    s->clip = clip;
    if (fxActive) s->play();
}

void HeroVariables::playButtonSfx() { playEffect(backgroundEffects, button); }
void HeroVariables::playCoinsFx() { playEffect(backgroundEffects, coinsFx); }
void HeroVariables::playDamageFx() { playEffect(backgroundEffects, damageFx); }
void HeroVariables::playDeathFx() { playEffect(backgroundEffects, deathFx); }
void HeroVariables::playSwordFx() { playEffect(miscEffects, swordFx); }
void HeroVariables::playSwingFx() { playEffect(specialEffects, swingFx); }
void HeroVariables::playHealFx() { playEffect(specialEffects, healFx); }
void HeroVariables::playThudFx() { playEffect(specialEffects, thudFx); }

// --- field table ---------------------------------------------------------------------------------

void HeroVariables::describe(ClassBuilder<HeroVariables>& c) {
    using H = HeroVariables;
    c.field("savedGame", &H::savedGame).field("soundActive", &H::soundActive).field("fxActive", &H::fxActive);
    c.field("coins", &H::coins).field("current_coins", &H::current_coins);
    c.field("defaultDamage", &H::defaultDamage).field("critDamage", &H::critDamage).field("damage", &H::damage);
    c.field("strLvl", &H::strLvl).field("strMax", &H::strMax);
    c.field("agiLvl", &H::agiLvl).field("agiMax", &H::agiMax);
    c.field("hpLvl", &H::hpLvl).field("hpMax", &H::hpMax);
    c.field("spLvl", &H::spLvl).field("spMax", &H::spMax);
    c.field("swordLvl", &H::swordLvl).field("swordMaxLvl", &H::swordMaxLvl);
    c.field("mobLvl", &H::mobLvl).field("currentLvl", &H::currentLvl);
    c.field("skillDoubleDamageActive", &H::skillDoubleDamageActive).field("skillHealActive", &H::skillHealActive);
    c.field("skillHealLvl", &H::skillHealLvl).field("maxHealLvl", &H::maxHealLvl);
    c.field("skillDoubleDamageLvl", &H::skillDoubleDamageLvl).field("maxDoubleDamageLvl", &H::maxDoubleDamageLvl);
    c.field("firstTime", &H::firstTime).field("bgPlaying", &H::bgPlaying);
    c.field("speedMultiplier", &H::speedMultiplier).field("speedTimer", &H::speedTimer);
    c.field("autoAttack", &H::autoAttack).field("autoTimer", &H::autoTimer);
    c.field("activeGameTimer", &H::activeGameTimer);
    c.field("backgroundMusic", &H::backgroundMusic).field("backgroundEffects", &H::backgroundEffects);
    c.field("miscEffects", &H::miscEffects).field("specialEffects", &H::specialEffects);
    c.field("button", &H::button).field("coinsFx", &H::coinsFx).field("damageFx", &H::damageFx);
    c.field("deathFx", &H::deathFx).field("swordFx", &H::swordFx).field("swingFx", &H::swingFx);
    c.field("healFx", &H::healFx).field("thudFx", &H::thudFx);
    c.field("ads", &H::ads);
    c.field("intro", &H::intro).field("hills", &H::hills).field("skyTemple", &H::skyTemple);
    c.field("castle", &H::castle).field("cave", &H::cave).field("forest", &H::forest);
    c.field("space", &H::space).field("cutscene", &H::cutscene);

    c.op("StartNewGame", &H::StartNewGame).op("ContinueGame", &H::ContinueGame);
    c.op("StartGameTimer", &H::StartGameTimer).op("StopGameTimer", &H::StopGameTimer);
    c.op("giveReward", &H::giveReward).op("addReward", &H::addReward);
    c.op("increaseStrenght", &H::increaseStrenght).op("increaseAgility", &H::increaseAgility);
    c.op("increaseHp", &H::increaseHp).op("increaseSp", &H::increaseSp);
    c.op("increaseSwordLvl", &H::increaseSwordLvl);
    c.op("increaseSkillHeal", &H::increaseSkillHeal).op("increaseSkillDamage", &H::increaseSkillDamage);
    c.op("buySpeedBuffTime", &H::buySpeedBuffTime).op("buyAutoBuffTime", &H::buyAutoBuffTime);
    c.op("startSpeedBuffTime", &H::startSpeedBuffTime).op("startAutoBuffTime", &H::startAutoBuffTime);
    c.op("increaseAndSaveStageNum", &H::increaseAndSaveStageNum).op("increaseStageNum", &H::increaseStageNum);
    c.op("resetStageNumAndMobLvl", &H::resetStageNumAndMobLvl);
    c.op("playButtonSfx", &H::playButtonSfx).op("playCoinsFx", &H::playCoinsFx);
    c.op("playDamageFx", &H::playDamageFx).op("playDeathFx", &H::playDeathFx);
    c.op("playSwordFx", &H::playSwordFx).op("playSwingFx", &H::playSwingFx);
    c.op("playHealFx", &H::playHealFx).op("playThudFx", &H::playThudFx);
    c.op("bgFadeIn", &H::bgFadeIn).op("bgFadeOut", &H::bgFadeOut).op("playIntroBg", &H::playIntroBg);
    c.op("stopMusic", &H::stopMusic).op("playMusic", &H::playMusic);
}

} // namespace vigil
