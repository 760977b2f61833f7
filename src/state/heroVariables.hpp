#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>

namespace vigil {

class SoundSource;

/// The hero state: coins, upgrade levels, derived combat values, skills, stage counters, buff
/// timers, the game timer and the sound sources. It lives on the scene object "HeroVariables",
/// outlives every scene load, and is the only writer of most progress-store keys. Other
/// behaviours read and write its fields directly.
class HeroVariables : public Behavior {
public:
    static void describe(ClassBuilder<HeroVariables>& c);

    static constexpr std::int32_t kCoinCap = 99999999;

    bool savedGame = false;
    bool soundActive = true;
    bool fxActive = true;
    std::int32_t coins = 0;         // the readout; purchases are judged against it
    std::int32_t current_coins = 0; // the balance
    std::int32_t defaultDamage = 0;
    std::int32_t critDamage = 0;
    std::int32_t damage = 0;
    std::int32_t strLvl = 0;
    std::int32_t strMax = 99;
    std::int32_t agiLvl = 0;
    std::int32_t agiMax = 99;
    std::int32_t hpLvl = 0;
    std::int32_t hpMax = 99;
    std::int32_t spLvl = 0;
    std::int32_t spMax = 99;
    std::int32_t swordLvl = 0;
    std::int32_t swordMaxLvl = 9;
    std::int32_t mobLvl = 0;
    std::int32_t currentLvl = 0;
    bool skillDoubleDamageActive = false;
    bool skillHealActive = false;
    std::int32_t skillHealLvl = 1;
    std::int32_t maxHealLvl = 99;
    std::int32_t skillDoubleDamageLvl = 1;
    std::int32_t maxDoubleDamageLvl = 99;
    bool firstTime = true;
    bool bgPlaying = false;
    bool speedMultiplier = false;
    std::int32_t speedTimer = 0;
    bool autoAttack = false;
    std::int32_t autoTimer = 0;
    bool activeGameTimer = false;

private:
    std::int32_t gameTimer = 0; // the last "gametime" written

public:
    // Objects carrying a SoundSource.
    Ref backgroundMusic;
    Ref backgroundEffects;
    Ref miscEffects;
    Ref specialEffects;
    // Clip names.
    std::string button;
    std::string coinsFx;
    std::string damageFx;
    std::string deathFx;
    std::string swordFx;
    std::string swingFx;
    std::string healFx;
    std::string thudFx;
    bool ads = false;
    std::string intro;
    std::string hills;
    std::string skyTemple;
    std::string castle;
    std::string cave;
    std::string forest;
    std::string space;
    std::string cutscene;

    void created() override;
    void update() override;

    // Whole-record protocols.
    void StartNewGame();
    void ContinueGame();

    // Game timer.
    void StartGameTimer();
    void StopGameTimer();

    // Rewards.
    void giveReward(std::int32_t reward);
    void addReward();

    // Purchases; the caller prices them, this only checks against the readout and deducts.
    void increaseStrenght(std::int32_t cost);
    void increaseAgility(std::int32_t cost);
    void increaseHp(std::int32_t cost);
    void increaseSp(std::int32_t cost);
    void increaseSwordLvl(std::int32_t cost);
    void increaseSkillHeal(std::int32_t cost, bool skillActive);
    void increaseSkillDamage(std::int32_t cost, bool skillActive);

    // Buffs.
    void buySpeedBuffTime(std::int32_t cost);
    void buyAutoBuffTime(std::int32_t cost);
    void startSpeedBuffTime();
    void startAutoBuffTime();

    // Stage counters.
    void increaseAndSaveStageNum();
    void increaseStageNum();
    void resetStageNumAndMobLvl();

    // Effect sounds.
    void playButtonSfx();
    void playCoinsFx();
    void playDamageFx();
    void playDeathFx();
    void playSwordFx();
    void playSwingFx();
    void playHealFx();
    void playThudFx();

    // Music.
    void bgFadeIn();
    void bgFadeOut();
    void playIntroBg();
    void stopMusic();
    void playMusic();

private:
    Task increaseGameTime();

    void recomputeDerived();
    enum class KeepBaseDamage { No, Yes };
    void fullLoad(KeepBaseDamage keep = KeepBaseDamage::No);
    void loadStageAndBuffs();
    void loadFirstTime();
    /// Judges `cost` against the readout; on success both coin values become the new balance.
    bool spend(std::int32_t cost);
    void buyLevel(std::int32_t cost, std::int32_t& level, std::string_view key);
    void buySkill(std::int32_t cost, bool skillActive, bool& unlocked, std::string_view activeKey, std::int32_t& level,
                  std::string_view levelKey);
    void buyBuff(std::int32_t cost, std::int32_t seconds, std::int32_t& timer, std::string_view key);
    void grant(std::int32_t reward);
    void refreshProgressBar();
    void playEffect(const Ref& source, const std::string& clip);
    SoundSource* musicSource() const;
    void rampMusic();
    void chooseMusic();
    NameLookup detailsName_{"LevelDetails"}; // asked every frame by chooseMusic
    void incrementStored(std::string_view key);

    // Each StartGameTimer that starts a chain of one-second waits gets a new number; a chain
    // that finds the number moved on stops instead of running beside the new one.
    std::uint32_t timerChain_ = 0;
};

} // namespace vigil
