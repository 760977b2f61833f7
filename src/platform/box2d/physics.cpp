// The physics back end on Box2D 2.4. Box2D works in metres; the game in virtual pixels, so every
// position, speed, force and gravity is converted at this boundary.

#include "platform/physics.hpp"

#include "platform/engine.hpp"
#include "platform/widgets.hpp"

#include <box2d/box2d.h>

#include <array>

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
        b2Fixture* area = nullptr;  // the trigger area, if the object has one
        std::array<float, 4> box{}; // its width, height and offset, as the fixture was made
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
    std::vector<Contact> pending;
};

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

Physics::~Physics() {
    for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
        delete reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
}

void Physics::setGravity(float g) {
    gravity_ = g;
    impl_->world.SetGravity(b2Vec2(0, g / kPpm));
}

void Physics::attach(SceneObject& object) {
    const auto* settings = object.get<Body2D>();
    const auto* trigger = object.get<Trigger2D>();
    if (object.body_ || (!settings && !trigger)) return;

    b2BodyDef def;
    // Trigger areas need a dynamic body to make contacts at all; those that follow their object
    // get no gravity and are moved to it before a step when it moved. Box2D's own sleeping is
    // off (it would freeze contacts); see `step` for the sleep the wrapper decides itself.
    def.type = b2_dynamicBody;
    def.allowSleep = false;
    def.fixedRotation = true;
    def.position = toMetres(object.position());
    def.enabled = object.activeInHierarchy() && !object.destroyed();
    def.userData.pointer = reinterpret_cast<uintptr_t>(new Impl::BodyData{Ref(&object), settings, trigger});
    object.body_ = impl_->world.CreateBody(&def);
    object.moved_ = false;
    applySettings(object);
}

void Physics::applySettings(SceneObject& object) {
    auto* b = static_cast<b2Body*>(object.body_);
    auto* data = reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
    const Body2D* body = data->settings;
    if (const Trigger2D* trigger = data->trigger) {
        const std::array<float, 4> box{trigger->width, trigger->height, trigger->offsetX, trigger->offsetY};
        if (!data->area || data->box != box) {
            // Ends the old area's touches (recorded, delivered with the step's events); the new
            // one makes its contacts in the coming step.
            if (data->area) b->DestroyFixture(data->area);
            b2PolygonShape shape;
            shape.SetAsBox(box[0] / 2 / kPpm, box[1] / 2 / kPpm, b2Vec2(box[2] / kPpm, box[3] / kPpm), 0);
            b2FixtureDef fd;
            fd.shape = &shape;
            fd.isSensor = true;
            fd.density = 0;
            data->area = b->CreateFixture(&fd);
            data->box = box;
            b->SetAwake(true);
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
        b2MassData m;
        m.mass = mass;
        m.center = b2Vec2(0, 0);
        m.I = 0;
        b->SetMassData(&m);
    }
}

void Physics::detach(SceneObject& object) {
    auto* b = static_cast<b2Body*>(object.body_);
    if (!b) return;
    delete reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
    b->GetUserData().pointer = 0;
    // DestroyBody ends touching contacts at once; with the user data gone the far side still
    // needs its end event, so record it from the contact list first.
    for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching()) {
            auto* other = reinterpret_cast<Impl::BodyData*>(e->other->GetUserData().pointer);
            if (other) impl_->pending.push_back({Ref(&object), other->object, false});
        }
    impl_->world.DestroyBody(b);
    object.body_ = nullptr;
}

void Physics::setEnabled(SceneObject& object, bool on) {
    auto* b = static_cast<b2Body*>(object.body_);
    if (!b || b->IsEnabled() == on) return;
    if (on) {
        b->SetTransform(toMetres(object.position()), 0);
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAwake(true);
        object.moved_ = false;
    }
    b->SetEnabled(on);
}

void Physics::applyForce(SceneObject& object, float fx, float fy) {
    auto* b = static_cast<b2Body*>(object.body_);
    if (!b) return;
    b->ApplyForceToCenter(b2Vec2(fx / kPpm, fy / kPpm), true);
}

Vec3 Physics::velocity(const SceneObject& object) const {
    auto* b = static_cast<b2Body*>(object.body_);
    if (!b) return {};
    const b2Vec2 v = b->GetLinearVelocity();
    return {v.x * kPpm, v.y * kPpm, 0};
}

// A body that follows its object is put to sleep after every step and woken before one only when
// it moved, was switched on, took a force or changed its area. Box2D updates a contact when either
// body is awake, so every pair in which something changed is looked at as before; a pair of two
// sleeping bodies has not changed, so it has nothing to report. What it saves is Box2D's solving
// (and timing) of an island for every body that stands still.
void Physics::step(float seconds, const std::vector<SceneObject*>& objects) {
    for (SceneObject* o : objects) {
        auto* b = static_cast<b2Body*>(o->body_);
        if (!b || !b->IsEnabled()) continue;
        // Code may change a body's settings at any time, also right after adding it.
        applySettings(*o);
        const auto* data = reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
        if (!data->simulated) {
            // Where the object is, standing still. Moving a body to where it already is would
            // change nothing but cost a pass over its area.
            const b2Vec2 at = toMetres(o->position());
            const b2Vec2 was = b->GetPosition();
            if (at.x != was.x || at.y != was.y) {
                b->SetTransform(at, 0);
                b->SetAwake(true);
            }
            const b2Vec2 v = b->GetLinearVelocity();
            if (v.x != 0 || v.y != 0) b->SetLinearVelocity(b2Vec2(0, 0));
        } else if (o->moved_) {
            b->SetTransform(toMetres(o->position()), 0);
        }
        o->moved_ = false;
    }
    impl_->world.Step(seconds, 8, 3);
    for (SceneObject* o : objects) {
        auto* b = static_cast<b2Body*>(o->body_);
        if (!b || !b->IsEnabled()) continue;
        const auto* data = reinterpret_cast<Impl::BodyData*>(b->GetUserData().pointer);
        if (!data->simulated) {
            if (b->IsAwake()) b->SetAwake(false);
            continue;
        }
        const b2Vec2 p = b->GetPosition();
        const Vec3 old = o->position();
        o->setPosition({p.x * kPpm, p.y * kPpm, old.z});
        o->moved_ = false;
    }
}

void Physics::takeContacts(std::vector<Contact>& out) {
    out.clear();
    out.swap(impl_->pending);
}

bool Physics::hasPendingContacts() const { return !impl_->pending.empty(); }

} // namespace vigil
