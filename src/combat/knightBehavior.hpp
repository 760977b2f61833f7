#pragma once

#include "hud/lastShown.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class Animator;
class HeroVariables;
class SceneObject;

/// The hero of every fighting scene, on the scene object "Hero" (tag "Knight"). He never moves:
/// enemies walk up to him and he strikes whoever touches him, spends SP on the two skills and
/// bursts into pieces at 0 HP, handing the scene over to the upgrade panel or the lose screen.
class knightBehavior : public Behavior {
public:
    static void describe(ClassBuilder<knightBehavior>& c);

    /// The full width of the HP and SP bars, in virtual pixels.
    static constexpr std::int32_t kBarWidth = 75;
    /// Characters the labels beside them hold at 160 wide ("value/maximum" in decimal up to this).
    static constexpr std::size_t kBarLabelCharacters = 16;

    Ref variables;
    Ref pool;
    Ref hpBar;
    Ref hpText;
    Ref spBar;
    Ref spText;
    Ref strText;
    Ref critText;
    std::int32_t hp = 0;
    std::int32_t defaultHp = 7;

private:
    std::int32_t maxHp = 0;

public:
    std::int32_t sp = 0;
    std::int32_t defaultSp = 2;

private:
    std::int32_t maxSp = 0;

public:
    bool range = false;
    bool speedDouble = false;

private:
    bool speedApplier = false;
    Ref enemy;

public:
    Ref weapon;

private:
    std::int32_t damage = 0;
    std::int32_t crit_damage = 0;
    Animator* animator = nullptr;

public:
    bool death = false;
    Ref scull;
    Ref blood;
    Ref bodyParts;
    Ref doubleDamageBtn;
    Ref healBtn;
    Ref effectDoubleDamage;
    Ref effectHeal;
    Ref shadeEffect;
    Ref portrait;

private:
    bool autoActive = false;

public:
    void start() override;
    void update() override;
    void contactBegin(SceneObject& other) override;
    void contactEnd(SceneObject& other) override;

    void regularAttack();
    void specialAttack();
    void specialHeal();
    void takeEnemyDamage(std::int32_t enemyDamage);
    void rewardSp(std::int32_t given_sp);
    void restoreSp();
    void destroyHero();
    Task activateAutoAttack();

    // Read-only views of the private state, for the HUD and for tests.
    std::int32_t currentMaxHp() const { return maxHp; }
    std::int32_t currentMaxSp() const { return maxSp; }
    SceneObject* currentEnemy() const { return enemy.get(); }
    /// Every enemy touching him, the one whose contact began last at the back.
    const std::vector<Ref>& touching() const { return touching_; }
    bool autoAttackRunning() const { return autoActive; }

private:
    HeroVariables* hero() const;
    // Given the hero state the caller looked up, as a frame asks for it once.
    void refreshMaxima(const HeroVariables* hv);
    void copyDamage(const HeroVariables* hv);
    void setAnimState(std::int32_t value);
    void drawBar(const Ref& bar, const Ref& text, std::int32_t& value, std::int32_t max);
    void storeSp();
    void shakeCamera();
    bool inScene(std::string_view sceneName) const;
    mutable NameLookup detailsName_{"LevelDetails"}; // asked on every strike
    /// Spends `cost` SP if there is that much; otherwise the thud and the low-SP sign.
    bool paySp(std::int32_t cost);
    void throwPieces(const Ref& piece, std::int32_t count, std::int32_t sideForce);
    void showPortraitOf(const SceneObject& foeObject);
    bool striking() const;

    std::vector<Ref> touching_;
    std::vector<std::string> noPortraitTold_; // kinds whose missing portrait was logged
    std::vector<SceneObject*> strikeTargets_;
    hud::LastShown<5> maxima_; // what maxHp and maxSp were worked out from
};

} // namespace vigil
