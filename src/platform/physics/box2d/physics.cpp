// The physics back end on Box2D 2.4. Box2D works in metres; the game in virtual pixels, so every
// position, speed, force and gravity is converted at this boundary.
//
// Only objects with a trigger area have a Box2D body: contacts are what Box2D is for. A body with
// no area touches nothing, so Box2D would only integrate it, alone in an island of its own, with
// its timers; the wrapper integrates those itself with Box2D's own formula, operation for
// operation, so that they move exactly as they did inside Box2D.

#include "platform/physics/physics.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

#include <algorithm>
#include <array>
#include <box2d/box2d.h>

namespace vigil {

namespace {
constexpr float kPpm = Physics::kPixelsPerMetre;
b2Vec2 toMetres(Vec3 p) { return {p.x / kPpm, p.y / kPpm}; }
} // namespace

struct Physics::Impl final : b2ContactListener {
    explicit Impl(Engine& e) : engine(e), world(b2Vec2(0, -160.0f / kPpm)) {
        world.SetContactListener(this);
        // Every fixture is a sensor, and Box2D skips sensors in its time of impact pass: with
        // it off the step gives the same result and saves a walk of every body and contact.
        world.SetContinuousPhysics(false);
    }

    struct BodyData {
        Ref object;
        // Looked up once: an object never loses a component, and one that gains a body or an
        // area is attached afresh.
        const Body2D* settings = nullptr;
        const Trigger2D* trigger = nullptr;
        bool simulated = false;
        b2Body* body = nullptr;     // for an object with a trigger area
        b2Fixture* area = nullptr;  // the trigger area
        std::array<float, 4> box{}; // its width, height and offset, as the fixture was made
        // The area's proxy in the broad phase, found when first needed; -1 until then and
        // whenever Box2D may have made it anew (the area re-made, the body switched off or on).
        int proxy = -1;
        // The state of a body with no area, kept here, in metres, as Box2D would keep it.
        bool enabled = false;
        b2Vec2 centre{0, 0}, speed{0, 0}, force{0, 0};
        float mass = 1, gravityScale = 0, damping = 0;
        // The settings an area's body was last given (simulated, mass, gravity scale, drag, then
        // the box), so that a step whose settings did not change asks Box2D nothing.
        std::array<float, 8> applied{};
        bool appliedKnown = false;
        // A follower whose move Box2D has not been told yet (see `step`): where it is, in metres.
        bool behind = false;
        b2Vec2 at{0, 0};
    };

    // Called by Box2D inside Step and inside SetEnabled/DestroyBody: only record.
    void BeginContact(b2Contact* c) override { record(c, true); }
    void EndContact(b2Contact* c) override { record(c, false); }

    void record(b2Contact* c, bool begin) {
        auto* a = reinterpret_cast<BodyData*>(c->GetFixtureA()->GetBody()->GetUserData().pointer);
        auto* b = reinterpret_cast<BodyData*>(c->GetFixtureB()->GetBody()->GetUserData().pointer);
        if (!a || !b) return;
        pending.push_back({a->object, b->object, begin});
    }

    Engine& engine;
    b2World world;
    // The objects of the last step's list whose bodies are switched on, in its order: made again
    // only when a body comes, goes or is switched on or off, so a step passes over the bodies of
    // pooled objects waiting switched off not at all.
    std::vector<SceneObject*> live;
    bool liveStale = true;
    const std::vector<SceneObject*>* liveFrom = nullptr;
    std::vector<BodyData*> forcedWhileOff; // their forces are cleared by the next step, as Box2D does
    // Whether Box2D's world changed since its last step in a way only a step takes in: a new area,
    // an area switched on, or anything else we do not follow closely. While nothing has and no
    // body is awake, its step would only read its clocks (see `step`).
    bool touched = true;
    std::vector<Contact> pending;
    std::vector<BodyData*> plain;                 // bodies with no area
    std::vector<std::unique_ptr<BodyData>> spare; // made ahead by `reserve`, taken by `attach`
    std::vector<BodyData*> behind;                // followers whose move Box2D has not been told yet
    std::vector<b2AABB> movedOut;                 // the broad-phase boxes areas moved into this step
    std::vector<BodyData*> movedOutBodies;        // those areas' bodies, which touched nothing before

    // Tells Box2D where a follower is that it was not told of: the move it would have made then,
    // inside the area's broad-phase box, so only the body and its area's own box change.
    static void catchUp(BodyData& d) {
        if (!d.behind) return;
        d.behind = false;
        d.body->SetTransform(d.at, 0);
    }

    // Whether moving the area of `d` to `at` would leave Box2D's broad phase as it is: the test
    // b2DynamicTree::MoveProxy makes for a move with no displacement, on the box Box2D would
    // compute for the area there.
    bool staysInBox(BodyData& d, b2Vec2 at) {
        const b2AABB* fat = fatBox(d);
        if (!fat) return false;
        b2AABB box;
        d.area->GetShape()->ComputeAABB(&box, b2Transform(at, b2Rot(0)), 0);
        if (!fat->Contains(box)) return false;
        const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
        b2AABB huge;
        huge.lowerBound = box.lowerBound - r - 4.0f * r;
        huge.upperBound = box.upperBound + r + 4.0f * r;
        return huge.Contains(*fat);
    }

    static BodyData* of(const SceneObject& o) { return static_cast<BodyData*>(o.body_); }

    // The broad phase's box around a body's area (its "fat" box: the area with a margin), which
    // only changes when the area leaves it.
    const b2AABB* fatBox(BodyData& d) {
        const b2BroadPhase& phase = world.GetContactManager().m_broadPhase;
        if (d.proxy < 0 && d.area) {
            struct Finder {
                const b2BroadPhase& phase;
                const b2Fixture* area;
                int found = -1;
                bool QueryCallback(int32 id) {
                    const auto* p = static_cast<const b2FixtureProxy*>(phase.GetUserData(id));
                    if (p && p->fixture == area && p->childIndex == 0) found = id;
                    return found < 0;
                }
            } finder{phase, d.area};
            phase.Query(&finder, d.area->GetAABB(0));
            d.proxy = finder.found;
        }
        return d.proxy < 0 ? nullptr : &phase.GetFatAABB(d.proxy);
    }
};

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

Physics::~Physics() {
    // What the scene did not detach: areas are on Box2D's list, the others on ours.
    for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
        delete reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
    for (Impl::BodyData* d : impl_->plain) delete d;
}

namespace {
Physics::Impl::BodyData* dataOf(const SceneObject& o) { return Physics::Impl::of(o); }
} // namespace

void Physics::setGravity(float g) {
    gravity_ = g;
    impl_->world.SetGravity(b2Vec2(0, g / kPpm));
    impl_->touched = true;
}

void Physics::attach(SceneObject& object) {
    const auto* settings = object.get<Body2D>();
    const auto* trigger = object.get<Trigger2D>();
    if (object.body_ || (!settings && !trigger)) return;
    impl_->liveStale = true;

    Impl::BodyData* data;
    if (!impl_->spare.empty()) {
        data = impl_->spare.back().release();
        impl_->spare.pop_back();
        *data = Impl::BodyData{Ref(&object), settings, trigger};
    } else {
        data = new Impl::BodyData{Ref(&object), settings, trigger};
    }
    object.body_ = data;
    object.moved_ = false;
    if (!trigger) {
        data->enabled = object.activeInHierarchy() && !object.destroyed();
        data->centre = toMetres(object.position());
        impl_->plain.push_back(data);
        applySettings(object);
        return;
    }
    b2BodyDef def;
    // Trigger areas need a dynamic body to make contacts at all; those that follow their object
    // get no gravity and are moved to it before a step when it moved. Box2D's own sleeping is
    // off (it would freeze contacts); see `step` for the sleep the wrapper decides itself.
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    def.fixedRotation = true;
    def.position = toMetres(object.position());
    def.enabled = object.activeInHierarchy() && !object.destroyed();
    def.userData.pointer = reinterpret_cast<uintptr_t>(data);
    data->body = impl_->world.CreateBody(&def);
    impl_->touched = true;
    applySettings(object);
}

void Physics::reserve(std::size_t bodies, std::size_t areas) {
    impl_->plain.reserve(impl_->plain.size() + bodies);
    impl_->live.reserve(impl_->live.size() + bodies);
    impl_->forcedWhileOff.reserve(impl_->forcedWhileOff.size() + bodies);
    impl_->pending.reserve(impl_->pending.size() + 2 * bodies);
    impl_->spare.reserve(impl_->spare.size() + bodies);
    impl_->behind.reserve(impl_->behind.size() + areas);
    impl_->movedOut.reserve(impl_->movedOut.size() + areas);
    impl_->movedOutBodies.reserve(impl_->movedOutBodies.size() + areas);
    while (impl_->spare.size() < bodies) impl_->spare.push_back(std::make_unique<Impl::BodyData>());
    // Box2D keeps the blocks of its bodies, areas and contacts on free lists of its own allocator
    // and never gives them back: taking and returning as many as the areas will need grows those
    // lists now (a body with no area is ours alone). Only where the blocks are changes; Box2D
    // orders nothing by address.
    b2BlockAllocator& blocks = *impl_->world.GetContactManager().m_allocator;
    constexpr int32 kSizes[] = {sizeof(b2Body), sizeof(b2Fixture), sizeof(b2PolygonShape), sizeof(b2FixtureProxy),
                                sizeof(b2Contact)};
    std::vector<std::pair<void*, int32>> taken;
    taken.reserve(areas * std::size(kSizes) * 2);
    for (const int32 size : kSizes)
        for (std::size_t i = 0; i < areas * (size == sizeof(b2Contact) ? 2 : 1); ++i)
            taken.emplace_back(blocks.Allocate(size), size);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) blocks.Free(it->first, it->second);
}

void Physics::applySettings(SceneObject& object) {
    auto* data = dataOf(object);
    const Body2D* body = data->settings;
    b2Body* b = data->body;
    if (!b) {
        data->simulated = body && body->simulated;
        data->gravityScale = data->simulated ? body->gravityScale : 0.0f;
        data->damping = data->simulated ? body->drag : 0.0f;
        data->mass = body && body->mass > 0 ? body->mass : 1.0f;
        return;
    }
    const Trigger2D* trigger = data->trigger;
    const std::array<float, 8> now{body && body->simulated ? 1.0f : 0.0f, body ? body->mass : 0.0f,
                                   body ? body->gravityScale : 0.0f,      body ? body->drag : 0.0f,
                                   trigger ? trigger->width : 0.0f,       trigger ? trigger->height : 0.0f,
                                   trigger ? trigger->offsetX : 0.0f,     trigger ? trigger->offsetY : 0.0f};
    if (data->appliedKnown && data->area && now == data->applied) {
        if (data->simulated && !b->IsAwake()) b->SetAwake(true);
        return;
    }
    data->applied = now;
    data->appliedKnown = true;
    // What follows works from the body's place (a new area is made where the body is).
    Impl::catchUp(*data);
    if (trigger) {
        const std::array<float, 4> box{trigger->width, trigger->height, trigger->offsetX, trigger->offsetY};
        if (!data->area || data->box != box) {
            // Ends the old area's touches (recorded, delivered with the step's events); the new
            // one makes its contacts in the coming step.
            if (data->area) b->DestroyFixture(data->area);
            data->proxy = -1;
            b2PolygonShape shape;
            shape.SetAsBox(box[0] / 2 / kPpm, box[1] / 2 / kPpm, b2Vec2(box[2] / kPpm, box[3] / kPpm), 0);
            b2FixtureDef fd;
            fd.shape = &shape;
            fd.isSensor = true;
            fd.density = 0;
            data->area = b->CreateFixture(&fd);
            data->box = box;
            b->SetAwake(true);
            impl_->touched = true;
        }
    }
    data->simulated = body && body->simulated;
    if (data->simulated && !b->IsAwake()) b->SetAwake(true);
    const float gravityScale = data->simulated ? body->gravityScale : 0.0f;
    const float damping = data->simulated ? body->drag : 0.0f;
    const float mass = body && body->mass > 0 ? body->mass : 1.0f;
    if (b->GetGravityScale() != gravityScale) b->SetGravityScale(gravityScale);
    if (b->GetLinearDamping() != damping) b->SetLinearDamping(damping);
    if (b->GetMass() != mass) {
        impl_->touched = true;
        b2MassData m;
        m.mass = mass;
        m.center = b2Vec2(0, 0);
        m.I = 0;
        b->SetMassData(&m);
    }
}

void Physics::detach(SceneObject& object) {
    auto* data = dataOf(object);
    if (!data) return;
    object.body_ = nullptr;
    impl_->liveStale = true;
    std::erase(impl_->forcedWhileOff, data);
    std::erase(impl_->behind, data);
    b2Body* b = data->body;
    // Kept for the next body while there is room among those made ahead: a fight that removes
    // and makes copies of the same kinds takes no new memory for their bodies.
    if (impl_->spare.size() < impl_->spare.capacity())
        impl_->spare.emplace_back(data);
    else
        delete data;
    if (!b) {
        std::erase(impl_->plain, data);
        return;
    }
    b->GetUserData().pointer = 0;
    impl_->touched = true;
    // DestroyBody ends touching contacts at once; with the user data gone the far side still
    // needs its end event, so record it from the contact list first.
    for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching()) {
            auto* other = reinterpret_cast<Impl::BodyData*>(e->other->GetUserData().pointer);
            if (other) impl_->pending.push_back({Ref(&object), other->object, false});
        }
    impl_->world.DestroyBody(b);
}

void Physics::setEnabled(SceneObject& object, bool on) {
    auto* data = dataOf(object);
    if (!data) return;
    b2Body* b = data->body;
    if (!b) {
        if (data->enabled == on) return;
        impl_->liveStale = true;
        if (!on && !(data->force == b2Vec2(0, 0)) &&
            std::find(impl_->forcedWhileOff.begin(), impl_->forcedWhileOff.end(), data) == impl_->forcedWhileOff.end())
            impl_->forcedWhileOff.push_back(data);
        if (on) {
            data->centre = toMetres(object.position());
            data->speed = b2Vec2(0, 0);
            object.moved_ = false;
        }
        data->enabled = on;
        return;
    }
    if (b->IsEnabled() == on) return;
    impl_->liveStale = true;
    impl_->touched = true;
    data->proxy = -1; // Box2D takes the area out of the broad phase, and puts it back anew
    data->behind = false;
    std::erase(impl_->behind, data);
    if (on) {
        b->SetTransform(toMetres(object.position()), 0);
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAwake(true);
        object.moved_ = false;
    }
    b->SetEnabled(on);
}

void Physics::applyForce(SceneObject& object, float fx, float fy) {
    auto* data = dataOf(object);
    if (!data) return;
    if (data->body) {
        data->body->ApplyForceToCenter(b2Vec2(fx / kPpm, fy / kPpm), true);
        impl_->touched = true;
    } else {
        if (!data->enabled && data->force == b2Vec2(0, 0) &&
            std::find(impl_->forcedWhileOff.begin(), impl_->forcedWhileOff.end(), data) == impl_->forcedWhileOff.end())
            impl_->forcedWhileOff.push_back(data);
        data->force += b2Vec2(fx / kPpm, fy / kPpm);
    }
}

Vec3 Physics::velocity(const SceneObject& object) const {
    const auto* data = dataOf(object);
    if (!data) return {};
    const b2Vec2 v = data->body ? data->body->GetLinearVelocity() : data->speed;
    return {v.x * kPpm, v.y * kPpm, 0};
}

namespace {
// One step of a lone dynamic body as b2Island::Solve does it in Box2D 2.4.1 (velocity from gravity
// and force, damping, the speed cap, then position), in the same float operations in the same
// order, so that the result is the same to the bit.
void integrate(Physics::Impl::BodyData& d, float h, b2Vec2 gravity) {
    b2Vec2 v = d.speed;
    v += h * (1.0f / d.mass) * (d.gravityScale * d.mass * gravity + d.force);
    v *= 1.0f / (1.0f + h * d.damping);
    const b2Vec2 translation = h * v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared) {
        const float ratio = b2_maxTranslation / translation.Length();
        v *= ratio;
    }
    d.centre += h * v;
    d.speed = v;
}
} // namespace

// A body that follows its object is put to sleep after every step and woken before one only when
// it moved, was switched on, took a force or changed its area. Box2D updates a contact when either
// body is awake, so every pair in which something changed is looked at as before; a pair of two
// sleeping bodies has not changed, so it has nothing to report. What it saves is Box2D's solving
// (and timing) of an island for every body that stands still.
//
// A follower that moved but has no contact (no pair in the broad phase at all) and stays inside
// its broad-phase box is left asleep too: moving it put nothing in the broad phase's list of
// moved boxes, so no pair can start with it in the step but through another body's box, which
// moved and so is awake; and it has no pair of its own to update. Awake, it would only be solved
// alone, standing still (no speed, no gravity), which changes nothing. So walking enemies far
// from everything cost the move of their box and no island.
void Physics::step(float seconds, const std::vector<SceneObject*>& objects) {
    Impl& im = *impl_;
    if (im.liveStale || &objects != im.liveFrom) {
        im.live.clear();
        for (SceneObject* o : objects) {
            const auto* data = dataOf(*o);
            if (data && (data->body ? data->body->IsEnabled() : data->enabled)) im.live.push_back(o);
        }
        im.liveStale = false;
        im.liveFrom = &objects;
    }
    bool awake = false;
    for (SceneObject* o : im.live) {
        auto* data = dataOf(*o);
        b2Body* b = data->body;
        if (!b) {
            applySettings(*o);
            // One that follows its object is where the object is, standing still.
            if (!data->simulated || o->moved_) data->centre = toMetres(o->position());
            if (!data->simulated) data->speed = b2Vec2(0, 0);
            o->moved_ = false;
            continue;
        }
        // Code may change a body's settings at any time, also right after adding it.
        applySettings(*o);
        if (!data->simulated) {
            // Where the object is, standing still. Moving a body to where it already is would
            // change nothing but cost a pass over its area.
            const b2Vec2 at = toMetres(o->position());
            // A follower Box2D was not told of is where it was last put; one that has since
            // been woken or has come to touch something is told now, before anything reads it.
            if (data->behind && (b->IsAwake() || b->GetContactList())) Impl::catchUp(*data);
            const b2Vec2 was = data->behind ? data->at : b->GetPosition();
            if (at.x != was.x || at.y != was.y) {
                if (!b->IsAwake() && !b->GetContactList() && im.staysInBox(*data, at)) {
                    // Asleep, touching nothing and staying inside its broad-phase box: the move
                    // would change the body and its area's own box only, which nothing reads
                    // until it is woken, touches something or is near a box that moved (caught
                    // up below, before Box2D's step). So it is told then, or never.
                    data->at = at;
                    if (!data->behind) im.behind.push_back(data);
                    data->behind = true;
                } else {
                    data->behind = false; // told below: a move takes nothing from where the body was
                    const b2AABB* fat = b->GetContactList() ? nullptr : im.fatBox(*data);
                    const b2AABB before = fat ? *fat : b2AABB{};
                    b->SetTransform(at, 0);
                    const bool quiet =
                        fat && before.lowerBound == fat->lowerBound && before.upperBound == fat->upperBound;
                    if (!quiet) {
                        // Out of its box and touching nothing before: woken below only when its
                        // new box finds a pair (awake alone it would be solved standing still,
                        // which changes nothing). One that touches something is woken now.
                        const b2AABB* now = fat ? im.fatBox(*data) : nullptr;
                        if (now) {
                            im.movedOut.push_back(*now);
                            im.movedOutBodies.push_back(data);
                        } else {
                            b->SetAwake(true);
                        }
                    }
                }
            }
            const b2Vec2 v = b->GetLinearVelocity();
            if (v.x != 0 || v.y != 0) {
                b->SetLinearVelocity(b2Vec2(0, 0));
                im.touched = true;
            }
        } else if (o->moved_) {
            b->SetTransform(toMetres(o->position()), 0);
            im.touched = true;
        }
        o->moved_ = false;
        awake = awake || b->IsAwake();
    }
    // With every body asleep and nothing new since the last step (a quiet move leaves the broad
    // phase's list of moved boxes empty, and sleeping bodies carry no force), Box2D's step would
    // update no contact, solve no island, find no pair and clear no force: it is left out, with
    // the clocks it reads for its profile. The time step is always the same, so the ratio it
    // keeps between steps is as it would be.
    if (!im.movedOut.empty() || im.touched) {
        // The boxes that moved are paired with every box they overlap, and those pairs' areas
        // are tested in the coming step: a follower Box2D was not told of whose box one of them
        // overlaps is told now. After anything else that changed its world, every one is.
        std::erase_if(im.behind, [](const Impl::BodyData* d) { return !d->behind; });
        for (Impl::BodyData* d : im.behind) {
            bool near = im.touched;
            if (!near) {
                const b2AABB* box = im.fatBox(*d);
                near = !box;
                for (std::size_t i = 0; !near && i < im.movedOut.size(); ++i)
                    near = b2TestOverlap(*box, im.movedOut[i]);
            }
            if (near) Impl::catchUp(*d);
        }
        std::erase_if(im.behind, [](const Impl::BodyData* d) { return !d->behind; });
    }
    if (!im.movedOutBodies.empty()) {
        // The pairing Box2D's step would begin with, done now (its step then finds the list of
        // moved boxes empty): an area that left its box is woken, so that the step tests its
        // pairs, only when it has one. The world is ours; Box2D hands its manager out const only.
        const_cast<b2ContactManager&>(im.world.GetContactManager()).FindNewContacts();
        for (Impl::BodyData* d : im.movedOutBodies)
            if (d->body->GetContactList()) {
                d->body->SetAwake(true);
                awake = true;
            }
        im.movedOutBodies.clear();
    }
    im.movedOut.clear();
    if (awake || im.touched) {
        im.world.Step(seconds, 8, 3);
        im.touched = false;
    }
    const b2Vec2 gravity = im.world.GetGravity();
    for (SceneObject* o : im.live) {
        auto* data = dataOf(*o);
        b2Body* b = data->body;
        if (!b) {
            // Box2D clears every body's forces after a step, switched on or not.
            if (data->simulated) {
                integrate(*data, seconds, gravity);
                const Vec3 old = o->position();
                o->setPosition({data->centre.x * kPpm, data->centre.y * kPpm, old.z});
                o->moved_ = false;
            }
            data->force = b2Vec2(0, 0);
            continue;
        }
        if (!data->simulated) {
            if (b->IsAwake()) b->SetAwake(false);
            continue;
        }
        const b2Vec2 p = b->GetPosition();
        const Vec3 old = o->position();
        o->setPosition({p.x * kPpm, p.y * kPpm, old.z});
        o->moved_ = false;
    }
    for (Impl::BodyData* d : im.forcedWhileOff) d->force = b2Vec2(0, 0);
    im.forcedWhileOff.clear();
}

void Physics::takeContacts(std::vector<Contact>& out) {
    out.clear();
    out.swap(impl_->pending);
}

bool Physics::hasPendingContacts() const { return !impl_->pending.empty(); }

} // namespace vigil
