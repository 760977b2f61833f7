#pragma once

// A small fighting scene built in code around the real knight: the hero state, the pool with
// plain templates, the HUD objects he finds by name, his sword, skill buttons, shade, portrait
// and camera. Enemies are real `enemyBehavior`s added per test.

#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "combat/weaponBehavior.hpp"
#include "flow/LevelDetails.hpp"
#include "hud/SpecialButtonBehavior.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/fieldValue.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "pools/objectPool.hpp"
#include "pools/specialEffectBehavior.hpp"
#include "scenery/CameraShake.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/heroVariables.hpp"
#include "story/TutorialScreen.hpp"
#include "support/testEngine.hpp"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vigil::test {

/// Sets a field the way scene data does, for fields a class keeps private.
inline void setField(Component& c, std::string_view field, const nlohmann::json& value) {
    struct NoRefs final : LoadContext {
        void deferRef(Ref&, std::string) override {}
    } ctx;
    const FieldInfo* f = c.classInfo().field(field);
    ASSERT_NE(f, nullptr) << field;
    f->load(c, FieldValue(value), ctx);
}

/// The force a gravity-free, drag-free body of mass 1 took over one fixed step, read back.
struct Push {
    std::int32_t h, v;
    friend bool operator==(const Push&, const Push&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Push& p) { return os << "(" << p.h << ", " << p.v << ")"; }

struct KnightScene : ::testing::Test {
    TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& hitSounds = sound("BackgroundEffects");
    SoundSource& swordSounds = sound("MiscEffects");
    SoundSource& skillSounds = sound("SpecialEffects");
    LevelDetails& details = t.make<LevelDetails>("LevelDetails", "LevelDetails");
    CameraShake& camera = t.make<CameraShake>("CameraShake", "Main Camera");
    UiRect& hpBar = rect("HeroHp");
    TextLabel& hpText = label("HeroHp_txt");
    UiRect& spBar = rect("HeroSp");
    TextLabel& spText = label("HeroSp_txt");
    TextLabel& strText = label("str_txt");
    TextLabel& critText = label("crit_txt");
    SceneObject& poolObject = w.create("ObjectPool");
    objectPool& pool = w.add<objectPool>(poolObject, "objectPool");
    SceneObject& upgradePanel = switchedOff("UpgradePanel");
    SceneObject& skillsBtn = w.create("SkillsBtn");
    SceneObject& finalFightBtn = w.create("FinalFightBtn");
    SceneObject& message = w.create("TutorialMessage");
    TutorialScreen& tutorial = t.make<TutorialScreen>("TutorialScreen", "Tutorial");
    SceneObject& swordObject = w.create("Sword");
    Animator& swordAnimator = w.add<Animator>(swordObject, "Animator");
    weaponBehavior& sword = w.add<weaponBehavior>(swordObject, "weaponBehavior");
    SpecialButtonBehavior& doubleDamageBtn = t.make<SpecialButtonBehavior>("SpecialButtonBehavior", "DoubleDamageBtn");
    SpecialButtonBehavior& healBtn = t.make<SpecialButtonBehavior>("SpecialButtonBehavior", "HealBtn");
    SceneObject& effectDoubleDamage = switchedOff("EffectDoubleDamage");
    SceneObject& effectHeal = switchedOff("EffectHeal");
    SceneObject& shadeObject = w.create("Shade");
    specialEffectBehavior& shade = w.add<specialEffectBehavior>(shadeObject, "specialEffectBehavior");
    SceneObject& portraitObject = w.create("Portrait");
    Image& portraitImage = w.add<Image>(portraitObject, "Image");
    RandomSprite& portrait = w.add<RandomSprite>(portraitObject, "RandomSprite");
    SceneObject& heroObject = w.create("Hero");
    Animator& heroAnimator = w.add<Animator>(heroObject, "Animator");
    knightBehavior& knight = w.add<knightBehavior>(heroObject, "knightBehavior");

    KnightScene() {
        t.engine->physics.setGravity(0);
        hv.backgroundEffects = &hitSounds.object();
        hv.miscEffects = &swordSounds.object();
        hv.specialEffects = &skillSounds.object();
        hv.damageFx = "damage";
        hv.deathFx = "death";
        hv.swordFx = "sword";
        hv.swingFx = "swing";
        hv.healFx = "heal";
        hv.thudFx = "thud";
        details.currentSceneName = "scene_3";
        hpBar.height = spBar.height = 6;

        // Every kind the knight takes from the pool has a plain template, so each take shows up
        // as a copy under the pool.
        pool.pools[PoolKey::RegularSlash].original = &switchedOff("slash");
        pool.pools[PoolKey::Blood].original = &switchedOff("blood");
        pool.pools[PoolKey::EnemyDamage].original = &switchedOff("enemyDamage");
        pool.pools[PoolKey::Explosion].original = &switchedOff("explosion");
        pool.pools[PoolKey::SignLowSp].original = &switchedOff("signLowSp");
        pool.pools[PoolKey::SignHeal].original = &switchedOff("signHeal");
        pool.upgradePanel = &upgradePanel;

        tutorial.message = &message;
        for (int i = 0; i < 12; ++i) portrait.sprites.push_back("portrait" + std::to_string(i));
        portrait.currentSprite = 0; // keep the image's own picture at start
        portraitImage.picture = "none";

        heroObject.setTag("Knight");
        w.add<Trigger2D>(heroObject, "Trigger2D");
        knight.pool = &poolObject;
        knight.weapon = &swordObject;
        knight.doubleDamageBtn = &doubleDamageBtn.object();
        knight.healBtn = &healBtn.object();
        knight.effectDoubleDamage = &effectDoubleDamage;
        knight.effectHeal = &effectHeal;
        knight.shadeEffect = &shadeObject;
        knight.portrait = &portraitObject;
        knight.bodyParts = w.prefab("knightBodyPart");
        knight.blood = w.prefab("knightBloodDrop");
        knight.scull = w.prefab("knightSkull");
    }

    SoundSource& sound(const char* name) { return w.add<SoundSource>(w.create(name), "SoundSource"); }
    UiRect& rect(const char* name) { return w.add<UiRect>(w.create(name), "UiRect"); }
    TextLabel& label(const char* name) { return w.add<TextLabel>(w.create(name), "TextLabel"); }
    SceneObject& switchedOff(const char* name) {
        SceneObject& o = w.create(name);
        o.setActive(false);
        return o;
    }

    /// An enemy of the kind `kind` with `hp` HP and a strike too slow to come within a test,
    /// standing at `x` (the knight stands at 0; 8 x 8 trigger areas touch within 8 units).
    enemyBehavior& enemy(const char* kind, float x = 100, std::int32_t hp = 100000) {
        SceneObject& o = w.create(std::string("Enemy_") + kind);
        o.setTag("Enemy");
        o.setPosition({x, 0, 0});
        w.add<Trigger2D>(o, "Trigger2D");
        auto& e = w.add<enemyBehavior>(o, "enemyBehavior");
        e.tag = kind;
        e.defaultHp = hp;
        e.attackTime = 1000;
        e.recalcHpSpDamageReward();
        return e;
    }

    /// Copies taken from the pool of the kind whose template is named `name`.
    int taken(std::string_view name) const {
        int n = 0;
        for (const SceneObject* c : poolObject.children())
            if (c->name() == name) ++n;
        return n;
    }

    /// Fresh objects of the scene named `name` (prefab copies included).
    std::vector<SceneObject*> named(std::string_view name) const {
        std::vector<SceneObject*> out;
        for (SceneObject* o : w.objects())
            if (o->name() == name && !o->destroyed()) out.push_back(o);
        return out;
    }

    std::int32_t state() const { return heroAnimator.getInteger("AnimState"); }

    /// A charged button, as its own frames would leave it after filling up.
    void charge(SpecialButtonBehavior& button) {
        setField(button, "currentAmmount", 100.0);
        button.ready = true;
    }

    Push pushOf(const SceneObject& o) const {
        const Vec3 v = t.engine->physics.velocity(o);
        return {static_cast<std::int32_t>(std::lround(v.x / 0.02f)),
                static_cast<std::int32_t>(std::lround(v.y / 0.02f))};
    }

    /// Two frames: the knight's first step, and one fixed step for contacts.
    void settle() { t.frames(2); }
};

} // namespace vigil::test
