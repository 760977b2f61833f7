#pragma once

// A small fighting scene built in code: the hero state, the knight, the pool with its spawner,
// the shared enemy bars, the camera, the progress bar and the spawn marker. Enemies and
// templates are added by each test.

#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "flow/Fading.hpp"
#include "flow/LevelDetails.hpp"
#include "hud/ProgressbarBehavior.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "pools/objectPool.hpp"
#include "scenery/CameraShake.hpp"
#include "scenery/spyObject.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace vigil::test {

/// Stands in for a floating number's own behaviour: keeps what the pool asked it to show.
class NumberRecorder : public Behavior {
public:
    static void describe(ClassBuilder<NumberRecorder>& c) { c.op("showDamage", &NumberRecorder::showDamage); }
    void showDamage(std::int32_t damage) { shown.push_back(damage); }
    std::vector<std::int32_t> shown;
};

struct EnemyTemplate {
    std::string tag = "wasp";
    std::int32_t hp = 10, sp = 2, damage = 3;
    float attackTime = 1.0f;
    std::string debris = "blood";
    bool boss = false;
};

struct Arena {
    explicit Arena(std::uint64_t seed = 1) : t(seed) { build(); }

    TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    // Switched off, so what hangs under it is a template that never runs; its copies are on.
    SceneObject& shelf = offShelf();
    objectPool& pool = t.make<objectPool>("objectPool", "ObjectPool");
    SceneObject& poolObject = pool.object();
    SceneObject& heroObject = w.create("Hero");
    knightBehavior& knight = w.add<knightBehavior>(heroObject, "knightBehavior");
    CameraShake& shake = t.make<CameraShake>("CameraShake", "Main Camera");
    LevelDetails& details = t.make<LevelDetails>("LevelDetails", "LevelDetails");
    UiRect& hpBar = rect("EnemyHp");
    UiRect& spBar = rect("EnemySp");
    TextLabel& hpText = label("EnemyHp_txt");
    TextLabel& spText = label("EnemySp_txt");
    SceneObject& spawnMarker = w.create("SpawnMarker");
    spyObject& spy = w.add<spyObject>(spawnMarker, "spyObject");
    SceneObject& upgradePanel = w.create("UpgradePanel");

    void build() {
        t.registry.add<NumberRecorder>("NumberRecorder");
        details.currentSceneName = "scene_2";
        heroObject.setTag("Knight");
        w.add<Trigger2D>(heroObject, "Trigger2D");
        knight.pool = &poolObject;
        knight.defaultHp = 100000; // outlives every strike unless a test says otherwise
        poolObject.setPosition({0, -1000, 0});
        pool.pools[PoolKey::RegularDamage].original = numberTemplate("regularNumber");
        pool.pools[PoolKey::CritDamage].original = numberTemplate("criticalNumber");
        pool.pools[PoolKey::MagicDamage].original = numberTemplate("magicNumber");
        pool.pools[PoolKey::EnemyDamage].original = numberTemplate("heroNumber");
        pool.pools[PoolKey::Slime].original = effectTemplate("slimeBits");
        pool.pools[PoolKey::Blood].original = effectTemplate("bloodBits");
        pool.pools[PoolKey::Explosion].original = effectTemplate("explosionFx");
        pool.pools[PoolKey::Coin].original = effectTemplate("coinFx");
        pool.pools[PoolKey::DoubleStrife].original = effectTemplate("doubleStrife");
        pool.spawnObject = &spawnMarker;
        upgradePanel.setActive(false);
        pool.upgradePanel = &upgradePanel;
    }

    SceneObject& offShelf() {
        SceneObject& s = w.create("Templates");
        s.setActive(false);
        return s;
    }
    UiRect& rect(const char* name) {
        auto& r = w.add<UiRect>(w.create(name), "UiRect");
        r.width = 75;
        r.height = 6;
        return r;
    }
    TextLabel& label(const char* name) { return w.add<TextLabel>(w.create(name), "TextLabel"); }
    Ref numberTemplate(const char* name) {
        SceneObject& o = w.create(name, &shelf);
        w.add<NumberRecorder>(o, "NumberRecorder");
        return Ref(&o);
    }
    Ref effectTemplate(const char* name) {
        SceneObject& o = w.create(name, &shelf);
        w.add<Body2D>(o, "Body2D").gravityScale = 0;
        return Ref(&o);
    }

    static void fill(enemyBehavior& e, const EnemyTemplate& k) {
        e.tag = k.tag;
        e.defaultHp = k.hp;
        e.defaultSp = k.sp;
        e.defaultDamage = k.damage;
        e.attackTime = k.attackTime;
        e.debris = k.debris;
        e.boss = k.boss;
    }
    /// An enemy of the scene, far from the knight; it is set up at the next frame.
    enemyBehavior& enemy(const EnemyTemplate& k = {}, std::int32_t lvl = 0, Vec3 at = {500, 0, 0}) {
        SceneObject& o = w.create(k.tag);
        o.setTag("Enemy");
        o.setPosition(at);
        w.add<Animator>(o, "Animator");
        w.add<Trigger2D>(o, "Trigger2D");
        auto& e = w.add<enemyBehavior>(o, "enemyBehavior");
        fill(e, k);
        e.lvl = lvl;
        return e;
    }
    /// A template kept on the shelf, as the spawner's scene data would name it.
    Ref enemyTemplate(const EnemyTemplate& k) {
        SceneObject& o = w.create(k.tag, &shelf);
        o.setTag("Enemy");
        w.add<Animator>(o, "Animator");
        fill(w.add<enemyBehavior>(o, "enemyBehavior"), k);
        return Ref(&o);
    }

    /// The progress bar and the spawner, made after the templates are known; both start at the
    /// next frame, the spawner with its opening line-up.
    ProgressbarBehavior& progressBar() {
        SceneObject& o = w.create("ProgressBar");
        auto& bar = w.add<ProgressbarBehavior>(o, "ProgressbarBehavior");
        bar.pool = &poolObject;
        pool.progress = &o;
        return bar;
    }
    EnemySpawner& spawner(std::vector<Ref> templates, Ref boss = {}) {
        auto& s = w.add<EnemySpawner>(poolObject, "EnemySpawner");
        SceneObject& origin = w.create("SpawnPos");
        origin.setPosition({300, 10, 5});
        s.spawnPos = &origin;
        s.enemies = std::move(templates);
        s.boss = std::move(boss);
        return s;
    }

    /// Enough frames for a fixed step after this frame's per-frame steps, and its contacts.
    void step() { t.frames(3); }
    void engage(enemyBehavior& e) {
        e.object().setPosition(heroObject.position());
        step();
    }

    int made(std::string_view name) const {
        const auto& c = poolObject.children();
        return static_cast<int>(
            std::count_if(c.begin(), c.end(), [&](const SceneObject* o) { return o->name() == name; }));
    }
    std::vector<std::int32_t> shown(std::string_view name) const {
        std::vector<std::int32_t> all;
        for (const SceneObject* o : poolObject.children())
            if (o->name() == name)
                if (const auto* r = o->get<NumberRecorder>()) all.insert(all.end(), r->shown.begin(), r->shown.end());
        return all;
    }
    /// Enemies switched on at the moment, in creation order.
    std::vector<enemyBehavior*> liveEnemies() const {
        std::vector<SceneObject*> found;
        w.findAllWithTag("Enemy", found);
        std::vector<enemyBehavior*> out;
        for (SceneObject* o : found)
            if (auto* e = o->get<enemyBehavior>()) out.push_back(e);
        return out;
    }
    /// The fade canvas with its panel, as every scene that can end in a fade has it.
    Fading& fadeCanvas() {
        auto& fading = t.make<Fading>("Fading", "FadeCanvas");
        SceneObject& panel = w.create("Panel", &fading.object());
        w.add<PanelGroup>(panel, "PanelGroup");
        fading.panel = &panel;
        return fading;
    }

    bool logged(std::string_view line) const {
        const auto& lines = t.log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

struct ArenaTest : ::testing::Test, Arena {};

} // namespace vigil::test
