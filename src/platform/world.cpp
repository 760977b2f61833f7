// The scene graph: making, copying, switching on and off, re-parenting, destroying and finding
// objects. The frame loop is in frameLoop.cpp, scene files in sceneLoader.cpp, taps in widgets.cpp.

#include "platform/world.hpp"

#include "platform/behavior.hpp"
#include "platform/describe.hpp"
#include "platform/engine.hpp"
#include "platform/widgets.hpp"

#include <algorithm>

namespace vigil {

World::World(Engine& engine, const Registry& registry)
    : engine_(engine), registry_(registry), copying_(std::make_unique<CopyContext>()) {}

// Routine handles are destroyed while the objects still exist, since what a suspended routine
// holds may refer to them. The engine is only referenced here, so its physics must let go of each
// remaining object before the table frees it.
World::~World() {
    endCrossing();
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    for (auto& s : table_.slots_)
        if (s.object) engine_.physics.detach(*s.object);
}

// --- objects -----------------------------------------------------------------------------------

SceneObject& World::allocate(std::string name) {
    // Freed slots are used again, the last freed first. The new object is neither live nor in any
    // list until commit registers it, so a tree can be built and filled in before anything finds
    // it.
    std::uint32_t slot;
    if (!table_.free_.empty()) {
        slot = table_.free_.back();
        table_.free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(table_.slots_.size());
        table_.slots_.emplace_back();
    }
    // Taken only after the table has grown, since emplace_back may move the slots and leave an
    // earlier reference dangling.
    auto& s = table_.slots_[slot];
    s.object = std::make_unique<SceneObject>();
    SceneObject& o = *s.object;
    o.world_ = this;
    o.name_ = std::move(name);
    o.slot_ = slot;
    o.generation_ = s.generation;
    o.serial_ = nextSerial_++;
    return o;
}

// Raising the generation sets the slot's next object apart from this one: an object in slot 3 with
// generation 0 is followed by one in slot 3 with generation 1. The reset frees the object itself,
// so its slot number has to be read before that.
void World::release(SceneObject& object) {
    engine_.physics.detach(object);
    auto& s = table_.slots_[object.slot_];
    ++s.generation;
    table_.free_.push_back(object.slot_);
    s.object.reset();
}

// Links the component to its object, engine and class, and runs no hooks. The component list has
// changed, so found_ is emptied too.
Component& World::attach(SceneObject& object, const ClassInfo& info) {
    auto c = info.create();
    c->object_ = &object;
    c->engine_ = &engine_;
    c->info_ = &info;
    object.components_.push_back(std::move(c));
    object.found_.clear();
    return *object.components_.back();
}

SceneObject& World::create(std::string name, SceneObject* parent) {
    SceneObject& o = allocate(std::move(name));
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    commit(o);
    // Under a parent on its way out it must go too, or it would outlive the parent it points at.
    if (parent && parent->destroyed_) destroy(o);
    return o;
}

// An unknown class name throws. On an object that is not yet live the component is only attached;
// commit registers it and runs its hooks later along with the rest of the tree.
Component& World::addComponent(SceneObject& object, std::string_view className) {
    const ClassInfo* info = registry_.find(className);
    if (!info) throw std::logic_error("no component class named " + std::string(className));
    Component& c = attach(object, *info);
    if (object.live_) {
        registerComponent(c);
        for (const auto& other : object.components_)
            if (auto* a = componentAs<Animator>(*other)) a->showsKnown_ = false;
        // Physics has already taken this object in without the new part, so it is removed and
        // attached again with the full component list.
        if (componentAs<Body2D>(c) || componentAs<Trigger2D>(c)) {
            bodiesChanged_ = true;
            engine_.physics.detach(object);
            engine_.physics.attach(object);
        }
        if (object.activeInHierarchy_)
            if (auto* b = componentAs<Behavior>(c)) {
                // Marked before the call, so that a hook which switches the object off and on
                // again does not get created a second time. The hook may also leave the object
                // off, which is why the state is checked again before switchedOn.
                b->created_ = true;
                b->created();
                if (object.activeInHierarchy_) b->switchedOn();
            }
    }
    return c;
}

// Copies the shape of the tree: names, tags, switches, positions and components still holding
// their class defaults. Each pair of source and copy goes into ctx for the field pass in copyTree.
// Components are attached in the source's order, and that pass relies on it by matching them by
// index. Children already destroyed are left out.
SceneObject& World::cloneTree(const SceneObject& source, SceneObject* parent, CopyContext& ctx) {
    SceneObject& o = allocate(source.name_);
    o.tag_ = source.tag_;
    o.activeSelf_ = source.activeSelf_;
    o.local_ = source.local_;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    ctx.copies.emplace_back(&source, &o);
    for (const auto& c : source.components_) attach(o, c->classInfo());
    for (const SceneObject* child : source.children_)
        if (!child->destroyed_) cloneTree(*child, &o, ctx);
    return o;
}

// The copy comes back uncommitted, so the caller can still place it before any hook runs. The
// context is shared by all copies and cleared here; this is sound because no hook runs between the
// clearing and the last field copied.
SceneObject& World::copyTree(const SceneObject& source, SceneObject* parent) {
    CopyContext& ctx = *copying_;
    ctx.copies.clear();
    SceneObject& root = cloneTree(source, parent, ctx);
    // Fields are copied once the whole tree exists, so references into it can follow the copy.
    for (const auto& [from, to] : ctx.copies)
        for (std::size_t i = 0; i < from->components_.size(); ++i)
            for (const auto& f : from->components_[i]->classInfo().fields)
                f.copy(*to->components_[i], *from->components_[i], ctx);
    return root;
}

namespace {
// Counts the object itself, so a lone object gives 1 and a parent with two leaves gives 3.
std::size_t treeSize(const SceneObject& o) {
    std::size_t n = 1;
    for (const SceneObject* c : o.children()) n += treeSize(*c);
    return n;
}
} // namespace

// Gives null when a limit is reached, so callers must check. The object limit is inclusive: with
// room for two more, a tree of two is copied and a tree of three is refused. The reason is logged
// once per world, or a runaway template would fill the log.
SceneObject* World::instantiate(const SceneObject& original, Vec3 position) {
    if (copyDepth_ >= kDeepestCopy || order_.size() + treeSize(original) > kMostObjects) {
        if (!toldCopyLimit_)
            engine_.log.error("copy of \"" + original.path() + "\" refused: " +
                              (copyDepth_ >= kDeepestCopy ? "copies made inside copies nest deeper than " +
                                                                std::to_string(kDeepestCopy)
                                                          : "the scene would hold more than " +
                                                                std::to_string(kMostObjects) + " objects") +
                              " (does a template list itself?)");
        toldCopyLimit_ = true;
        return nullptr;
    }
    SceneObject& root = copyTree(original, nullptr);
    // The copy has no parent, so its local position is its place in the world. It is set before
    // commit so that the hooks already see it.
    root.local_ = position;
    // Hooks run inside commit and may make copies of their own; the depth counts how many such
    // calls are open at once. A copy made from a created hook at depth 0 therefore starts at depth
    // 1.
    ++copyDepth_;
    commit(root);
    --copyDepth_;
    return &root;
}

void World::commit(SceneObject& root) {
    // Register the whole tree first, then run hooks, so a created hook sees its siblings.
    registerTree(root);
    // A root counts as having a parent that is on, so its own switch alone decides.
    const bool parentOn = !root.parent_ || root.parent_->activeInHierarchy_;
    propagateActive(root, parentOn);
}

// Parents go in before their children, and both order_ and the name buckets are appended to, which
// gives the finding functions their fixed order.
void World::registerTree(SceneObject& object) {
    object.live_ = true;
    order_.push_back(&object);
    byName_[object.name_].push_back(&object);
    for (const auto& c : object.components_) registerComponent(*c);
    engine_.physics.attach(object);
    if (object.body_) bodiesChanged_ = true;
    for (SceneObject* c : object.children_) registerTree(*c);
}

void World::registerComponent(Component& c) {
    if (auto* b = componentAs<Behavior>(c)) {
        behaviors_.push_back(b);
        if (!b->started_) unstarted_.push_back(b);
    }
    else if (auto* a = componentAs<Animator>(c)) animators_.push_back(a);
}

// An object is on only if its own switch and everything above it are on. With a parent switched on
// and a child whose own switch is off, the child stays off and passes off down to its children.
// The walk goes on below an object whose state did not change, but hooks run only where it did.
void World::propagateActive(SceneObject& object, bool parentOn) {
    const bool on = parentOn && object.activeSelf_;
    if (on != object.activeInHierarchy_) {
        // Stored before the hooks run, so they see the new state and a nested call compares
        // against it.
        object.activeInHierarchy_ = on;
        if (on) {
            engine_.physics.setEnabled(object, true);
            activateHooks(object);
        } else {
            deactivate(object);
        }
    }
    // The children's hooks may make siblings or move a child away, so the list can grow or
    // shift under the walk: go by index, and stay on a place whose child has just left it.
    // A hook may also switch this object off again; its current state is what passes down.
    for (std::size_t i = 0; i < object.children_.size();) {
        SceneObject* c = object.children_[i];
        propagateActive(*c, object.activeInHierarchy_);
        // With children A and B, if A's hook moves A elsewhere, B slides to index 0; staying at 0
        // visits B, while stepping on would skip it.
        if (i < object.children_.size() && object.children_[i] == c) ++i;
    }
}

// created runs once in a behavior's life, switchedOn each time the object comes on. The walk ends
// as soon as a hook switches the object off.
void World::activateHooks(SceneObject& object) {
    // A component added by one of these hooks has had its own hooks from addComponent already.
    const std::size_t count = object.components_.size();
    for (std::size_t i = 0; i < count && object.activeInHierarchy_; ++i) {
        Component& c = *object.components_[i];
        if (auto* a = componentAs<Animator>(c)) a->restart();
        if (auto* src = componentAs<SoundSource>(c); src && src->playOnAwake) src->play();
        auto* b = componentAs<Behavior>(c);
        if (!b) continue;
        if (!b->created_) {
            b->created_ = true;
            b->created();
        }
        if (object.activeInHierarchy_) b->switchedOn();
    }
}

// Stops the sequences of the object's behaviors and turns off its physics. It touches this object
// only; the callers walk the children and have already cleared activeInHierarchy_.
void World::deactivate(SceneObject& object) {
    for (const auto& c : object.components_)
        if (auto* b = componentAs<Behavior>(*c)) killSequences(*b);
    engine_.physics.setEnabled(object, false);
}

void World::setActive(SceneObject& object, bool on) {
    if (object.activeSelf_ == on) return;
    object.activeSelf_ = on;
    // An object not yet committed only remembers the switch, and commit applies it.
    if (!object.live_ || object.destroyed_) return;
    propagateActive(object, !object.parent_ || object.parent_->activeInHierarchy_);
    deliverContacts();
}

// Hands every pending contact to the behaviors on both sides, and repeats until the hooks cause no
// more. The delivering_ guard also protects contacts_: a nested call that took new contacts would
// overwrite the list being walked.
void World::deliverContacts() {
    if (delivering_) return; // the loop below picks up what this delivery causes
    delivering_ = true;
    while (engine_.physics.hasPendingContacts()) {
        engine_.physics.takeContacts(contacts_);
        for (const auto& c : contacts_) {
            for (int side = 0; side < 2; ++side) {
                // Looked up afresh for each side, because an earlier hook may have destroyed or
                // switched off either object. Only the receiver has to be on; the other object may
                // be off, as when a contact ends because it was switched off.
                SceneObject* self = (side == 0 ? c.a : c.b).get();
                SceneObject* other = (side == 0 ? c.b : c.a).get();
                if (!self || !other || !self->activeInHierarchy_ || self->destroyed_) continue;
                // The size is read on every turn, since a hook may add components and make the
                // list grow.
                for (std::size_t i = 0; i < self->components_.size(); ++i) {
                    auto* b = componentAs<Behavior>(*self->components_[i]);
                    if (!b || !self->activeInHierarchy_) continue;
                    if (c.begin) b->contactBegin(*other);
                    else b->contactEnd(*other);
                }
            }
        }
    }
    delivering_ = false;
}

void World::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPosition) {
    if (object.parent_ == parent || &object == parent) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == &object) return; // would make a loop
    // Read before the links change, as the position is worked out through the old parent. With
    // keepWorldPosition it is put back under the new one; otherwise the local position stays and
    // the whole subtree counts as moved.
    const Vec3 worldPos = object.position();
    if (object.parent_) std::erase(object.parent_->children_, &object);
    object.parent_ = parent;
    if (parent) parent->children_.push_back(&object);
    if (keepWorldPosition) object.setPosition(worldPos);
    else markMoved(object);
    if (object.live_ && !object.destroyed_) {
        // The object takes on the state of its new place: moved under a parent that is off it goes
        // off, and moved out again it comes back on if its own switch is on.
        propagateActive(object, !parent || parent->activeInHierarchy_);
        if (parent && parent->destroyed_) destroyTree(object); // as for a child made there
        deliverContacts();
    }
}

void World::markMoved(SceneObject& object) {
    object.moved_ = true;
    for (SceneObject* c : object.children_) markMoved(*c);
}

// Only marks the tree as destroyed and takes it out of play. The memory lasts until
// removeDestroyed, so a hook may destroy its own object and still return into it.
void World::destroy(SceneObject& object) {
    destroyTree(object);
    deliverContacts();
}

void World::destroyTree(SceneObject& object) {
    // Makes a second destroy harmless, and ends the walk at subtrees that are already marked.
    if (object.destroyed_) return;
    if (object.live_ && object.activeInHierarchy_) {
        object.activeInHierarchy_ = false;
        deactivate(object);
    }
    engine_.physics.detach(object);
    object.destroyed_ = true;
    anyDestroyed_ = true;
    for (SceneObject* c : object.children_) destroyTree(*c);
}

// The mark goes on the topmost ancestor only, whichever object of the tree was passed in.
void World::surviveLoads(SceneObject& object) {
    SceneObject* root = &object;
    while (root->parent_) root = root->parent_;
    root->survivesLoads_ = true;
}

// Frees what destroy has marked. The order matters: the lists of behaviors and animators are
// filtered first, since the test reads each component's object, and the objects are released last,
// once no list or parent points at them. Calling it while one of these lists is being walked would
// pull entries from under the walk.
void World::removeDestroyed() {
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;
    std::erase_if(behaviors_, [](Behavior* b) { return b->object().destroyed_; });
    std::erase_if(unstarted_, [](Behavior* b) { return b->object().destroyed_; });
    std::erase_if(animators_, [](Animator* a) { return a->object().destroyed_; });
    dead_.clear();
    std::vector<SceneObject*>& dead = dead_;
    std::erase_if(order_, [&](SceneObject* o) {
        if (!o->destroyed_) return false;
        dead.push_back(o);
        return true;
    });
    for (SceneObject* o : dead) {
        // A parent that is destroyed as well goes in this same pass, so its child list needs no
        // tidying.
        if (o->parent_ && !o->parent_->destroyed_) std::erase(o->parent_->children_, o);
        // Buckets stay when they empty: the same names come back with the next copies.
        if (auto it = byName_.find(o->name_); it != byName_.end()) std::erase(it->second, o);
    }
    bodiesChanged_ = true;
    // Done while the dead objects still exist; after the release below, their memory is gone.
    sweepRoutines();
    for (SceneObject* o : dead) release(*o);
}

// --- finding -----------------------------------------------------------------------------------

namespace {
// Does `o`'s chain of names end with `path` ("a/b/c" matches c under b under a)?
bool pathMatches(const SceneObject& o, std::string_view path) {
    // Compares from the last part upwards. For "b/c" it checks this object against "c", then its
    // parent against "b", and is done; further ancestors do not matter. A path longer than the
    // chain runs out of parents and fails.
    const SceneObject* at = &o;
    while (true) {
        const auto slash = path.rfind('/');
        const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!at || at->name() != part) return false;
        if (slash == std::string_view::npos) return true;
        path = path.substr(0, slash);
        at = at->parent();
    }
}
} // namespace

// Finds only objects that are switched on. For "hud/score" the bucket of "score" is searched and
// each candidate's ancestors are then compared with the path, so "hud" may itself sit deeper in
// the scene.
SceneObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    const auto slash = nameOrPath.rfind('/');
    const bool isPath = slash != std::string_view::npos;
    // The objects of one name, in creation order: the first switched on is the first in order_.
    const auto bucket = byName_.find(isPath ? nameOrPath.substr(slash + 1) : nameOrPath);
    if (bucket == byName_.end()) return nullptr;
    for (SceneObject* o : bucket->second) {
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        if (!isPath || pathMatches(*o, nameOrPath)) return o;
    }
    return nullptr;
}

// Unlike find, this sees objects that are switched off, and the path must start at a root. Several
// roots may share a name: when the first has no such child, the next one is tried.
SceneObject* World::findAny(std::string_view path) const {
    if (path.empty()) return nullptr;
    const auto slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (SceneObject* o : order_) {
        if (o->parent_ || o->destroyed_ || o->name_ != first) continue;
        if (slash == std::string_view::npos) return o;
        if (SceneObject* c = o->child(path.substr(slash + 1))) return c;
    }
    return nullptr;
}

void World::findAllWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
    // The caller's vector is cleared, not added to, so it can be reused from call to call.
    out.clear();
    for (SceneObject* o : order_)
        if (o->activeInHierarchy_ && !o->destroyed_ && o->tag_ == tag) out.push_back(o);
}

bool World::invoke(SceneObject& object, std::string_view op, const Arg& arg, std::string_view className) {
    // An empty Arg means no argument at all, so the op is called with a count of 0 rather than
    // with one blank value.
    const bool none = std::holds_alternative<std::monostate>(arg);
    return invokeWith(object, op, std::span<const Arg>(&arg, none ? 0 : 1), className);
}

// The first component that has the op decides. If the arguments do not fit it, the answer is false
// and later components are not tried. An empty className accepts every class.
bool World::invokeWith(SceneObject& object, std::string_view op, std::span<const Arg> args, std::string_view className) {
    for (const auto& c : object.components_) {
        if (!className.empty() && c->classInfo().name != className) continue;
        const OpInfo* info = c->classInfo().op(op);
        if (!info) continue;
        if (!info->fits(args.data(), args.size())) return false;
        info->call(*c, args.data());
        return true;
    }
    return false;
}

bool World::invokeWithText(SceneObject& object, std::string_view op, const std::vector<std::string>& texts,
                           std::string_view className) {
    for (const auto& c : object.components_) {
        if (!className.empty() && c->classInfo().name != className) continue;
        const OpInfo* info = c->classInfo().op(op);
        if (!info) continue;
        // The op's own argument list says how each text is to be read, so the counts have to match
        // before the conversion below may index it.
        if (texts.size() != info->args.size()) return false;
        std::vector<Arg> args;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto a = argFromText(texts[i], info->args[i]);
            // One text that cannot be converted refuses the whole call; the op runs only after
            // every argument has been read, never with a part of them.
            if (!a) return false;
            args.push_back(std::move(*a));
        }
        info->call(*c, args.data());
        return true;
    }
    return false;
}

} // namespace vigil
