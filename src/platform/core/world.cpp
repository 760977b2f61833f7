// The scene graph: making, copying, switching on and off, re-parenting, destroying and finding
// objects. The frame loop is in frameLoop.cpp, scene files in sceneLoader.cpp, taps in widgets.cpp.

#include "platform/core/world.hpp"

#include "platform/core/behavior.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/worldImpl.hpp"

#include <algorithm>

namespace vigil {

World::World(Engine& engine, const Registry& registry) : impl_(new Impl), engine_(engine), registry_(registry) {
    // One context serves every copy that instantiate makes, so its list of pairs keeps its room
    // from one copy to the next.
    impl_->copying_ = std::make_unique<CopyContext>();
}

World::~World() {
    endCrossing();
    // Coroutine frames are destroyed first, while the objects and components that their locals may
    // refer to still exist.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    for (auto& s : table_.slots_)
        if (s.object) engine_.physics.detach(*s.object);
    // A plain pointer made in the constructor, so it is freed by hand, after the steps above that
    // may still need what it holds.
    delete impl_;
}

WorldHooks& World::hooks() { return impl_->hooks_; }

// --- objects -----------------------------------------------------------------------------------

std::uint32_t World::takeSlot() {
    // The slot freed last is used again first. Growing the table can move its slots, so callers
    // take their reference to a slot only after this returns.
    if (!table_.free_.empty()) {
        const std::uint32_t slot = table_.free_.back();
        table_.free_.pop_back();
        return slot;
    }
    table_.slots_.emplace_back();
    return static_cast<std::uint32_t>(table_.slots_.size() - 1);
}

// Gives the object a slot and an identity but leaves it out of order_, the name table and physics;
// commit does that once the tree is complete.
SceneObject& World::allocate(std::string name) {
    const std::uint32_t slot = takeSlot();
    auto& s = table_.slots_[slot];
    s.object = Owned<SceneObject>(new SceneObject());
    SceneObject& o = *s.object;
    o.world_ = this;
    o.name_ = std::move(name);
    o.slot_ = slot;
    o.generation_ = s.generation;
    // Slots and addresses come round again, serials do not, which is why groups of spares know
    // their original by address and serial together.
    o.serial_ = nextSerial_++;
    return o;
}

void World::release(SceneObject& object) {
    engine_.physics.detach(object);
    auto& s = table_.slots_[object.slot_];
    // The next object in this slot gets a generation one higher, which tells it apart from the one
    // now going.
    ++s.generation;
    table_.free_.push_back(object.slot_);
    s.object.reset();
}

Component& World::attach(SceneObject& object, const ClassInfo& info) {
    Owned<Component> c(info.create());
    c->object_ = &object;
    c->engine_ = &engine_;
    c->info_ = &info;
    object.components_.push_back(std::move(c));
    // The object remembers the results of component lookups; one made before this component came
    // may no longer hold.
    object.found_.clear();
    return *object.components_.back();
}

SceneObject& World::create(std::string name, SceneObject* parent) {
    SceneObject& o = allocate(std::move(name));
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    // Runs the hooks of whatever is switched on, so the object may already have been switched off
    // or destroyed when create returns it.
    commit(o);
    // Under a parent on its way out it must go too, or it would outlive the parent it points at.
    if (parent && parent->destroyed_) destroy(o);
    return o;
}

Component& World::addComponent(SceneObject& object, std::string_view className) {
    const ClassInfo* info = registry_.find(className);
    if (!info) throw std::logic_error("no component class named " + std::string(className));
    Component& c = attach(object, *info);
    // On an object that is not live yet the component is only attached: registerTree and
    // activateHooks do the rest at commit.
    if (object.live_) {
        registerComponent(c);
        for (const auto& other : object.components_)
            if (auto* a = componentAs<Animator>(*other)) a->showsKnown_ = false;
        if (componentAs<Body2D>(c) || componentAs<Trigger2D>(c)) {
            bodiesChanged_ = true;
            // Physics took in the object as it was before, so it is taken out and put in again
            // with the new body or area.
            engine_.physics.detach(object);
            engine_.physics.attach(object);
        }
        if (object.activeInHierarchy_)
            if (auto* b = componentAs<Behavior>(c)) {
                startsDue_ = true;
                // Set before the hook runs: if created() switches its object off and on,
                // activateHooks finds the mark and does not call it a second time.
                b->created_ = true;
                b->created();
                // The created hook may have switched the object off, and then switchedOn must wait
                // until it is on again.
                if (object.activeInHierarchy_) b->switchedOn();
            }
    }
    return c;
}

// Makes the components in the source's order with their fields still at defaults, so component 2
// of the copy has the class of component 2 of the source. copyFields relies on that.
void World::shapeCopy(SceneObject& o, const SceneObject& source, SceneObject* parent, CopyContext& ctx) {
    o.tag_ = source.tag_;
    o.activeSelf_ = source.activeSelf_;
    o.local_ = source.local_;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    ctx.copies.emplace_back(&source, &o);
    for (const auto& c : source.components_) attach(o, c->classInfo());
}

// Pairs components by index alone, so both objects must have the same classes in the same order;
// shapeCopy builds them so, and spareFits checks it for a spare.
void World::copyFields(const CopyContext& ctx) {
    // Fields are copied once the whole tree exists, so references into it can follow the copy.
    for (const auto& [from, to] : ctx.copies)
        for (std::size_t i = 0; i < from->components_.size(); ++i)
            for (const auto& f : from->components_[i]->classInfo().fields)
                f.copy(*to->components_[i], *from->components_[i], ctx);
}

// Goes parent first, then the children in order, leaving out destroyed ones. pairWith, spareFits
// and fillSpare walk in this same order, so a change here has to be made in them too.
SceneObject& World::cloneTree(const SceneObject& source, SceneObject* parent, CopyContext& ctx) {
    SceneObject& o = allocate(source.name_);
    shapeCopy(o, source, parent, ctx);
    for (const SceneObject* child : source.children_)
        if (!child->destroyed_) cloneTree(*child, &o, ctx);
    return o;
}

// No hook runs before commit, so a copy made inside a hook starts when this one has finished with
// the shared context and may clear it.
SceneObject& World::copyTree(const SceneObject& source, SceneObject* parent) {
    CopyContext& ctx = *impl_->copying_;
    ctx.copies.clear();
    SceneObject& root = cloneTree(source, parent, ctx);
    copyFields(ctx);
    return root;
}

namespace {
// Counts destroyed children too, which a copy leaves out, so the result can be larger than the
// copy but not smaller.
std::size_t treeSize(const SceneObject& o) {
    std::size_t n = 1;
    for (const SceneObject* c : o.children()) n += treeSize(*c);
    return n;
}
} // namespace

// --- copies made ahead --------------------------------------------------------------------------

void World::makeSpare(const SceneObject& source, SceneObject* parent, SpareTree& tree, CopyContext& ctx) {
    // The shape cloneTree gives a copy, outside the table: no slot, no serial, not live.
    tree.objects.push_back(Owned<SceneObject>(new SceneObject()));
    SceneObject& o = *tree.objects.back();
    o.world_ = this;
    o.name_ = source.name_;
    // The parts of a spare are linked to each other as in a real copy, so fillSpare has no child
    // lists to rebuild.
    shapeCopy(o, source, parent, ctx);
    // Room for every component kind asked about so far, so its first lookups make no table.
    o.found_.reserve(static_cast<std::size_t>(detail::kindCount()) + 4);
    for (const SceneObject* child : source.children_)
        if (!child->destroyed_) makeSpare(*child, &o, tree, ctx);
}

bool World::Spares::holds(const SceneObject* o, std::uint64_t s) const {
    // The address alone would not do: a later object may be made where a freed original stood, but
    // its serial differs.
    if (original == o && serial == s) return true;
    return std::any_of(kin.begin(), kin.end(), [&](const auto& k) { return k.first == o && k.second == s; });
}

void World::makeSpares(const SceneObject& original, Spares& group, std::size_t count) {
    // Keeps the largest count asked for so far; recycle takes copies back only up to this number.
    group.wanted = std::max(group.wanted, count);
    if (group.trees.size() >= count) return;
    // Only the copies still missing count: a tree of 5 objects with 40 spares waiting and 100
    // wanted needs 5 x 60 = 300 more.
    if (treeSize(original) * (count - group.trees.size()) > kMostObjects) return; // data gone wrong: no
    // This capacity is also a limit for recycle, which never lets the list grow.
    group.trees.reserve(count);
    CopyContext ctx;
    while (group.trees.size() < count) {
        SpareTree& tree = group.trees.emplace_back();
        ctx.copies.clear();
        makeSpare(original, nullptr, tree, ctx);
        // Fields copied once here give the copy's texts and lists their size, so the copy made
        // when it is taken writes into storage it has.
        copyFields(ctx);
    }
    // A spare is taken through the shared context, so it gets at least the room that this tree
    // needed.
    impl_->copying_->copies.reserve(std::max(impl_->copying_->copies.capacity(), ctx.copies.capacity()));
    // A scene reserves for several originals in a row: the room for all of them is made once,
    // after this frame's first steps or before the first copy is taken, whichever comes first.
    roomForSpares_ = false;
}

void World::reserveCopies(const SceneObject& original, std::size_t count) {
    // Looks only among groups for one original; families are kept apart, so an original may have
    // spares of its own and a share in a family's.
    auto group = std::find_if(impl_->spares_.begin(), impl_->spares_.end(), [&](const Spares& g) {
        return !g.family && g.original == &original && g.serial == original.serial_;
    });
    if (group == impl_->spares_.end()) {
        Spares& g = impl_->spares_.emplace_back();
        g.original = &original;
        g.serial = original.serial_;
        // Found again after the insertion, which may have moved the groups and left the old
        // iterator dangling.
        group = impl_->spares_.end() - 1;
    }
    makeSpares(original, *group, count);
}

namespace {
// Pairs the objects of `source` with those of a spare of its shape, in the order cloneTree makes
// them.
void pairWith(const SceneObject& source, const std::vector<Owned<SceneObject>>& tree, std::size_t& at,
              CopyContext& ctx) {
    // Both trees must have the same shape: `at` steps through the spare's flat list by one for
    // each object of the source that is not destroyed.
    ctx.copies.emplace_back(&source, tree[at++].get());
    for (const SceneObject* child : source.children())
        if (!child->destroyed()) pairWith(*child, tree, at, ctx);
}
} // namespace

void World::reserveCopies(std::span<const SceneObject* const> family, std::size_t count) {
    if (count == 0) return;
    std::vector<const SceneObject*> left;
    // Null, destroyed and repeated members are dropped here, so each one left is handled once.
    for (const SceneObject* o : family)
        if (o && !o->destroyed_ && std::find(left.begin(), left.end(), o) == left.end()) left.push_back(o);
    // Takes the first member left and gathers those shaped like it. With A and C alike and B
    // different, the first round makes a family of A with C as kin, the second a family of B
    // alone, and each gets `count` copies.
    while (!left.empty()) {
        const SceneObject& head = *left.front();
        left.erase(left.begin());
        Spares* group = familyOf(&head, head.serial_);
        if (!group) {
            group = &impl_->spares_.emplace_back();
            group->original = &head;
            group->serial = head.serial_;
            group->family = true;
        }
        const SceneObject& first = group->original == &head ? head : *group->original;
        // Copies below this index were there before the call; the loop further down fills only
        // those added after it.
        const std::size_t had = group->trees.size();
        makeSpares(first, *group, count);
        // makeSpares refused because of the object limit, so there is no copy to compare shapes
        // with. The head has already left the list, so the loop still ends.
        if (group->trees.empty()) continue;
        // The others of the head's shape join its family; the rest make families of their own.
        std::erase_if(left, [&](const SceneObject* o) {
            std::size_t at = 0;
            // A member fits when the walk succeeds and has also used up the whole spare, with no
            // object left over.
            if (!spareFits(*o, group->trees.front(), at) || at != group->trees.front().objects.size()) return false;
            if (!group->holds(o, o->serial_)) group->kin.emplace_back(o, o->serial_);
            return true;
        });
        // Every member's fields once into each new copy, then the head's again: room for any.
        CopyContext ctx;
        for (std::size_t t = had; t < group->trees.size(); ++t) {
            for (const auto& [member, serial] : group->kin) {
                ctx.copies.clear();
                std::size_t at = 0;
                pairWith(*member, group->trees[t].objects, at, ctx);
                copyFields(ctx);
            }
            ctx.copies.clear();
            std::size_t at = 0;
            pairWith(first, group->trees[t].objects, at, ctx);
            copyFields(ctx);
        }
    }
}

std::size_t World::spareCopies(const SceneObject& original) const {
    std::size_t n = 0;
    // Members of a family share its copies: with 3 waiting, each of two members is told 3, though
    // there are not 6.
    for (const Spares& g : impl_->spares_)
        if (g.holds(&original, original.serial_)) n += g.trees.size();
    return n;
}

void World::makeRoomForSpares() {
    if (roomForSpares_) return;
    // Set for all groups at once; the next makeSpares clears it, and the room is then worked out
    // again.
    roomForSpares_ = true;
    // Everything that registering the waiting copies would add to, with room for all of them.
    std::size_t objects = 0, behaviours = 0, animators = 0, bodies = 0, areas = 0, trees = 0;
    // The keys are views of names held by the spares and the family members, which stay as they
    // are while this runs.
    std::unordered_map<std::string_view, std::size_t> names;
    for (const Spares& g : impl_->spares_)
        for (const SpareTree& t : g.trees) {
            ++trees;
            for (const auto& o : t.objects) {
                ++objects;
                ++names[o->name_];
                for (const auto& c : o->components_) {
                    // Behaviour first, then animator, as registerComponent chooses, so each count
                    // matches the list that the component will join.
                    if (componentAs<Behavior>(*c))
                        ++behaviours;
                    else if (componentAs<Animator>(*c))
                        ++animators;
                    // An object with both a body and an area counts twice here, which only leaves
                    // a little room over.
                    if (componentAs<Body2D>(*c) || componentAs<Trigger2D>(*c)) ++bodies;
                    if (componentAs<Trigger2D>(*c)) ++areas;
                }
            }
        }
    // A family's copies may come under any member's names.
    const auto nameTree = [&](auto& self, const SceneObject& o, std::size_t n) -> void {
        // With 4 copies waiting, a member named "coin" adds 4 under that name, since all four may
        // be taken for it.
        names[o.name_] += n;
        for (const SceneObject* c : o.children_)
            if (!c->destroyed_) self(self, *c, n);
    };
    for (const Spares& g : impl_->spares_)
        for (const auto& [member, serial] : g.kin) nameTree(nameTree, *member, g.trees.size());
    // takeSpare puts one emptied list in here for each tree it hands out.
    impl_->spareStorage_.reserve(impl_->spareStorage_.size() + trees);
    table_.slots_.reserve(table_.slots_.size() + objects);
    order_.reserve(order_.size() + objects);
    bodied_.reserve(bodied_.size() + bodies);
    updating_.reserve(updating_.all.size() + behaviours);
    fixedUpdating_.reserve(fixedUpdating_.all.size() + behaviours);
    unstarted_.reserve(unstarted_.size() + behaviours);
    animators_.reserve(animators_.all.size() + animators);
    routines_.reserve(routines_.size() + behaviours);
    for (const auto& [name, n] : names) {
        // Makes the bucket when the name is new, so one can exist with no objects in it; the
        // finders cope with that.
        auto& bucket = impl_->byName_[std::string(name)].objects;
        bucket.reserve(bucket.size() + n);
    }
    engine_.physics.reserve(bodies, areas);
    // Their sequences (and the ones around them) run in frames from recycling lists, which
    // grow only past the most ever alive at once: a few more of each common size.
    frames::keepFree(32, 512);
}

bool World::spareFits(const SceneObject& source, const SpareTree& tree, std::size_t& at) const {
    if (at >= tree.objects.size()) return false;
    const SceneObject& o = *tree.objects[at++];
    if (o.components_.size() != source.components_.size()) return false;
    // Class descriptions are compared by address, so the classes must be the same and stand in the
    // same order. The field values do not matter, since copyFields writes them afterwards.
    for (std::size_t i = 0; i < o.components_.size(); ++i)
        if (&o.components_[i]->classInfo() != &source.components_[i]->classInfo()) return false;
    std::size_t kids = 0;
    for (const SceneObject* child : source.children_) {
        if (child->destroyed_) continue;
        // The next child in the spare must also be the next object in its flat list, or the walk
        // and the links would disagree on which object is which.
        if (kids >= o.children_.size() || at >= tree.objects.size() || o.children_[kids] != tree.objects[at].get())
            return false;
        ++kids;
        if (!spareFits(*child, tree, at)) return false;
    }
    // Children left over in the spare mean that the source has lost some since the spare was made.
    return kids == o.children_.size();
}

SceneObject& World::fillSpare(const SceneObject& source, SpareTree& tree, std::size_t& at, SceneObject* parent,
                              CopyContext& ctx) {
    // What cloneTree does, step for step, on an object that exists already.
    Owned<SceneObject>& held = tree.objects[at++];
    SceneObject& o = *held;
    const std::uint32_t slot = takeSlot();
    auto& s = table_.slots_[slot];
    // Ownership passes from the spare to the slot table and leaves an empty entry in the tree's
    // list; the object keeps its address, so the links between parts still hold.
    s.object = std::move(held);
    o.name_ = source.name_;
    o.slot_ = slot;
    o.generation_ = s.generation;
    // A fresh serial, so whatever noted this object's address and serial in an earlier life does
    // not take the new copy for the old one.
    o.serial_ = nextSerial_++;
    o.tag_ = source.tag_;
    o.activeSelf_ = source.activeSelf_;
    o.local_ = source.local_;
    o.parent_ = parent;
    o.found_.clear();
    // Only the root of a copy remembers its original, and instantiate sets that.
    o.copyOf_ = nullptr;
    ctx.copies.emplace_back(&source, &o);
    for (const SceneObject* child : source.children_)
        if (!child->destroyed_) fillSpare(*child, tree, at, &o, ctx);
    return o;
}

World::Spares* World::sparesOf(const SceneObject* original, std::uint64_t serial) {
    // A group of the original's own comes before a family that it belongs to.
    for (Spares& g : impl_->spares_)
        if (!g.family && g.original == original && g.serial == serial) return &g;
    return familyOf(original, serial);
}

World::Spares* World::familyOf(const SceneObject* original, std::uint64_t serial) {
    for (Spares& g : impl_->spares_)
        if (g.family && g.holds(original, serial)) return &g;
    return nullptr;
}

namespace {
// The tree under `o` in the order cloneTree makes it, as long as every object of it is being
// removed with it; false when one is not.
bool collectRemoved(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.destroyed()) return false;
    out.push_back(&o);
    for (SceneObject* c : o.children())
        if (!collectRemoved(*c, out)) return false;
    return true;
}
} // namespace

// Puts a destroyed copy back among the spares of its original instead of freeing it. False means
// that nothing was changed and the caller must release the objects as usual.
bool World::recycle(SceneObject& root) {
    Spares* group = sparesOf(root.copyOf_, root.copyOfSerial_);
    // A list at its capacity would have to allocate and move its trees to take another, so the
    // copy is freed instead.
    if (!group || group->trees.size() >= group->wanted || group->trees.size() == group->trees.capacity()) return false;
    // A list of its own, because removeDestroyed is walking dead_ while it calls this.
    std::vector<SceneObject*>& tree = recycling_;
    tree.clear();
    if (!collectRemoved(root, tree)) return false;
    // All components are checked before anything is altered, so a refusal leaves the tree whole
    // for release.
    for (SceneObject* o : tree)
        for (const auto& c : o->components_)
            if (!c->classInfo().renew) return false;
    SpareTree& spare = group->trees.emplace_back();
    // Uses a list that takeSpare emptied earlier, so a copy going round needs no new storage for
    // its pointers.
    if (!impl_->spareStorage_.empty()) {
        spare.objects = std::move(impl_->spareStorage_.back());
        impl_->spareStorage_.pop_back();
    }
    // A reused list still holds the empty entries that fillSpare left when it moved the objects
    // out.
    spare.objects.clear();
    for (SceneObject* o : tree) {
        // What release does, less the freeing; the object is left as makeSpare leaves one.
        engine_.physics.detach(*o);
        auto& s = table_.slots_[o->slot_];
        ++s.generation;
        table_.free_.push_back(o->slot_);
        spare.objects.push_back(std::move(s.object));
        // Clearing live_ and destroyed_ also tells the loops in removeDestroyed to pass over the
        // objects of this tree: they are neither recycled twice nor released.
        o->live_ = false;
        o->destroyed_ = false;
        o->activeInHierarchy_ = false;
        o->moved_ = false;
        o->survivesLoads_ = false;
        o->nameChanges_ = nullptr;
        o->copyOf_ = nullptr;
        for (const auto& c : o->components_) {
            Component& k = *c;
            // The links to object, engine and class are saved around renew and put back, so that
            // the component still belongs where it did whatever renew resets.
            SceneObject* owner = k.object_;
            Engine* engine = k.engine_;
            const ClassInfo* info = k.info_;
            info->renew(k);
            k.object_ = owner;
            k.engine_ = engine;
            k.info_ = info;
        }
    }
    // Only the root lets go of its parent; the parts below keep theirs, as these links are the
    // shape of the spare.
    root.parent_ = nullptr;
    return true;
}

SceneObject* World::takeSpare(const SceneObject& original) {
    if (impl_->spares_.empty()) return nullptr;
    makeRoomForSpares();
    Spares* group = sparesOf(&original, original.serial_);
    // The original's own spares are used up, so a family that it belongs to may still have one.
    if (group && group->trees.empty() && !group->family) group = familyOf(&original, original.serial_);
    if (!group) return nullptr;
    // Tries from the back. Misfits in a group for one original are thrown away until one fits or
    // none is left; a family keeps its copies for its other members.
    while (!group->trees.empty()) {
        SpareTree& tree = group->trees.back();
        std::size_t at = 0;
        if (!spareFits(original, tree, at) || at != tree.objects.size()) {
            if (group->family) return nullptr; // this one changed shape since: made anew
            group->trees.pop_back();           // the original changed shape since
            continue;
        }
        CopyContext& ctx = *impl_->copying_;
        ctx.copies.clear();
        at = 0;
        SceneObject& root = fillSpare(original, tree, at, nullptr, ctx);
        // Runs after the whole spare is filled, and overwrites what is left from the spare's
        // making or its last use.
        copyFields(ctx);
        // The emptied list keeps its room for the tree that comes back in its place.
        impl_->spareStorage_.push_back(std::move(tree.objects));
        group->trees.pop_back();
        return &root;
    }
    return nullptr;
}

// Makes a copy without a parent at `position`, from a spare when one fits and otherwise object by
// object. The result is null when a limit refuses the copy, so callers must check it.
SceneObject* World::instantiate(const SceneObject& original, Vec3 position) {
    // The second test counts the objects the scene has now plus the whole tree to be copied, so a
    // large copy is refused before any of it is made.
    if (copyDepth_ >= kDeepestCopy || order_.size() + treeSize(original) > kMostObjects) {
        if (!toldCopyLimit_)
            engine_.log.error("copy of \"" + original.path() + "\" refused: " +
                              (copyDepth_ >= kDeepestCopy
                                   ? "copies made inside copies nest deeper than " + std::to_string(kDeepestCopy)
                                   : "the scene would hold more than " + std::to_string(kMostObjects) + " objects") +
                              " (does a template list itself?)");
        // Logged once for this world, or a template that copies itself would write the error at
        // each refusal.
        toldCopyLimit_ = true;
        return nullptr;
    }
    SceneObject* spare = takeSpare(original);
    SceneObject& root = spare ? *spare : copyTree(original, nullptr);
    root.local_ = position;
    // The original is noted only when it has a group, even one that is empty now, so that recycle
    // can bring the copy back to it.
    if (spare || sparesOf(&original, original.serial_)) {
        root.copyOf_ = &original;
        root.copyOfSerial_ = original.serial_;
    }
    // Raised only around commit, where hooks run and may make further copies: a hook that copies
    // its own template goes one deeper each time until the limit stops it.
    ++copyDepth_;
    commit(root);
    --copyDepth_;
    return &root;
}

void World::commit(SceneObject& root) {
    // Register the whole tree first, then run hooks, so a created hook sees its siblings.
    registerTree(root);
    // A root without a parent counts as being under one that is switched on.
    const bool parentOn = !root.parent_ || root.parent_->activeInHierarchy_;
    propagateActive(root, parentOn);
}

void World::registerTree(SceneObject& object) {
    object.live_ = true;
    noteChange(object);
    // Parents come before their children, and new trees after older ones; find and hitTest depend
    // on this order.
    order_.push_back(&object);
    NameBucket& bucket = impl_->byName_[object.name_];
    bucket.objects.push_back(&object);
    ++bucket.changes;
    // Points into the bucket, so that switching the object on or off can raise the count without a
    // lookup by name. Buckets must therefore stay in the table even when empty.
    object.nameChanges_ = &bucket.changes;
    for (const auto& c : object.components_) registerComponent(*c);
    engine_.physics.attach(object);
    if (object.body_) bodiesChanged_ = true;
    for (SceneObject* c : object.children_) registerTree(*c);
}

void World::registerComponent(Component& c) {
    // False for a tree just made, since registerTree runs before propagateActive; wakeSteps is
    // called when the object comes on.
    const bool on = c.object().activeInHierarchy_ && !c.object().destroyed_;
    if (auto* b = componentAs<Behavior>(c)) {
        // One number serves both lists, so a behaviour with both kinds of step has the same place
        // among the others in each.
        const std::uint32_t seq = nextSeq_++;
        if (b->updates_) updating_.join(*b, seq, on);
        if (b->fixedUpdates_) fixedUpdating_.join(*b, seq, on);
        if (!b->started_) unstarted_.push_back(b);
    } else if (auto* a = componentAs<Animator>(c))
        animators_.join(*a, nextSeq_++, on);
}

void World::propagateActive(SceneObject& object, bool parentOn) {
    // The object's own switch is left alone: a child with activeSelf_ set goes off with its parent
    // and comes back with it, while one switched off itself stays off.
    const bool on = parentOn && object.activeSelf_;
    if (on != object.activeInHierarchy_) {
        object.activeInHierarchy_ = on;
        noteChange(object);
        // Cached name lookups depend on which objects are on, so they have to look again.
        if (object.nameChanges_) ++*object.nameChanges_;
        if (on) {
            engine_.physics.setEnabled(object, true);
            if (object.live_) wakeSteps(object);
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
        if (i < object.children_.size() && object.children_[i] == c) ++i;
    }
}

void World::activateHooks(SceneObject& object) {
    // A component added by one of these hooks has had its own hooks from addComponent already.
    const std::size_t count = object.components_.size();
    // Stops as soon as a hook switches the object off; the components after it get their hooks
    // when it next comes on.
    for (std::size_t i = 0; i < count && object.activeInHierarchy_; ++i) {
        Component& c = *object.components_[i];
        if (auto* a = componentAs<Animator>(c)) a->restart();
        if (auto* src = componentAs<SoundSource>(c); src && src->playOnAwake) src->play();
        auto* b = componentAs<Behavior>(c);
        if (!b) continue;
        // Asks for the start step, which comes later than these hooks; a behaviour that has
        // started once does not ask again.
        if (!b->started_) startsDue_ = true;
        if (!b->created_) {
            b->created_ = true;
            b->created();
        }
        if (object.activeInHierarchy_) b->switchedOn();
    }
}

void World::deactivate(SceneObject& object) {
    // Only marks the step lists; their entries are not taken out here.
    updating_.stale = fixedUpdating_.stale = animators_.stale = true;
    for (const auto& c : object.components_)
        if (auto* b = componentAs<Behavior>(*c)) killSequences(*b);
    engine_.physics.setEnabled(object, false);
}

void World::setActive(SceneObject& object, bool on) {
    if (object.activeSelf_ == on) return;
    object.activeSelf_ = on;
    noteChange(object);
    // Before commit only the flag is stored, and propagateActive reads it when the tree is
    // registered.
    if (!object.live_ || object.destroyed_) return;
    propagateActive(object, !object.parent_ || object.parent_->activeInHierarchy_);
    // Switching may have begun or ended contacts, and behaviours hear of them before the caller
    // goes on.
    deliverContacts();
}

void World::deliverContacts() {
    if (delivering_) return; // the loop below picks up what this delivery causes
    // Also protects the shared contact list: a hook that destroys or switches something calls this
    // again, and without the mark the list would be refilled while it is being walked.
    delivering_ = true;
    while (engine_.physics.hasPendingContacts()) {
        engine_.physics.takeContacts(impl_->contacts_);
        for (const auto& c : impl_->contacts_) {
            // Tells both objects of the contact, first a about b, then b about a.
            for (int side = 0; side < 2; ++side) {
                SceneObject* self = (side == 0 ? c.a : c.b).get();
                SceneObject* other = (side == 0 ? c.b : c.a).get();
                // The references are resolved anew for each side, as a hook may have removed
                // either object. Only the one being told must be on: the other may be off, which
                // is how an end caused by switching it off still arrives.
                if (!self || !other || !self->activeInHierarchy_ || self->destroyed_) continue;
                // Goes by index, because a contact hook may add a component and move the list.
                for (std::size_t i = 0; i < self->components_.size(); ++i) {
                    auto* b = componentAs<Behavior>(*self->components_[i]);
                    if (!b || !self->activeInHierarchy_) continue;
                    if (c.begin)
                        b->contactBegin(*other);
                    else
                        b->contactEnd(*other);
                }
            }
        }
    }
    delivering_ = false;
}

void World::setParent(SceneObject& object, SceneObject* parent, bool keepWorldPosition) {
    // Also returns when the parent stays the same, so the object keeps its place among its
    // siblings.
    if (object.parent_ == parent || &object == parent) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == &object) return; // would make a loop
    // Read before the links change, since the position depends on the old chain of parents.
    const Vec3 worldPos = object.position();
    if (object.parent_) std::erase(object.parent_->children_, &object);
    object.parent_ = parent;
    if (parent) parent->children_.push_back(&object);
    // Without this the local offset is kept, and the object shifts by the difference between its
    // old and new parents.
    if (keepWorldPosition)
        object.setPosition(worldPos);
    else
        markMoved(object);
    if (object.live_ && !object.destroyed_) {
        // Moving under a parent that is off switches the object off, and moving out from one can
        // switch it on and run its hooks.
        propagateActive(object, !parent || parent->activeInHierarchy_);
        if (parent && parent->destroyed_) destroyTree(object); // as for a child made there
        deliverContacts();
    }
}

// World positions come from the chain of parents, so a move has to be noted on everything below
// the object as well.
void World::markMoved(SceneObject& object) {
    object.moved_ = true;
    noteChange(object);
    if (!object.children_.empty()) [[unlikely]]
        markChildrenMoved(object);
}

[[gnu::noinline]] void World::markChildrenMoved(SceneObject& object) {
    for (SceneObject* c : object.children_) markMoved(*c);
}

// Only marks the tree and takes it out of physics; the memory stays until removeDestroyed, so
// pointers held during the current step can still be read. Contacts that this ends are delivered
// at once.
void World::destroy(SceneObject& object) {
    destroyTree(object);
    deliverContacts();
}

void World::destroyTree(SceneObject& object) {
    // Ends the recursion at a part destroyed earlier, whose own children were marked with it.
    if (object.destroyed_) return;
    updating_.stale = fixedUpdating_.stale = animators_.stale = true;
    if (object.live_ && object.activeInHierarchy_) {
        // Cleared directly and not through propagateActive, since the recursion below does the
        // same for each child.
        object.activeInHierarchy_ = false;
        noteChange(object);
        deactivate(object);
    }
    engine_.physics.detach(object);
    object.destroyed_ = true;
    // A cached lookup may hold this object, and the raised count makes it search again.
    if (object.nameChanges_) ++*object.nameChanges_;
    anyDestroyed_ = true;
    for (SceneObject* c : object.children_) destroyTree(*c);
}

void World::surviveLoads(SceneObject& object) {
    SceneObject* root = &object;
    while (root->parent_) root = root->parent_;
    // The mark goes on the topmost object, so asking for a child keeps the whole tree it belongs
    // to.
    root->survivesLoads_ = true;
}

void World::removeDestroyed() {
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;
    // The step lists, unstarted_, order_ and the name table must all let go of the dead objects
    // before the last loops recycle or free them.
    updating_.someGone = fixedUpdating_.someGone = animators_.someGone = true;
    tidySteps();
    std::erase_if(unstarted_, [](Behavior* b) { return b->object().destroyed_; });
    dead_.clear();
    std::vector<SceneObject*>& dead = dead_;
    std::erase_if(order_, [&](SceneObject* o) {
        if (!o->destroyed_) return false;
        dead.push_back(o);
        return true;
    });
    for (SceneObject* o : dead) {
        // A parent that is going too needs no tidying, and leaving its list whole lets recycle
        // find the complete tree.
        if (o->parent_ && !o->parent_->destroyed_) std::erase(o->parent_->children_, o);
        // Buckets stay when they empty: the same names come back with the next copies.
        if (auto it = impl_->byName_.find(o->name_); it != impl_->byName_.end()) {
            std::erase(it->second.objects, o);
            ++it->second.changes;
        }
        o->nameChanges_ = nullptr;
    }
    bodiesChanged_ = true;
    // Comes before the objects are freed or renewed, as a routine may belong to one of them.
    sweepRoutines();
    if (keepingChanges_) {
        // What the dead objects had added is collected for takeRemovedShares, because they cannot
        // be asked once they are gone.
        for (SceneObject* o : dead) {
            removedShares_ += o->share_;
            o->share_ = 0;
            o->changed_ = false;
        }
        std::erase_if(changed_, [](const SceneObject* o) { return o->destroyed_; });
    }
    // Recycling comes first and clears live_ on what it takes, so the release loop below frees
    // only the rest.
    for (SceneObject* o : dead)
        if (o->copyOf_ && o->destroyed_) recycle(*o);
    for (SceneObject* o : dead)
        if (o->live_) release(*o);
}

// --- what changed ------------------------------------------------------------------------------

const std::vector<SceneObject*>& World::changedObjects() {
    // Changes are kept only from the first call on. That call notes every object, so the first
    // answer covers the whole scene.
    if (!keepingChanges_) {
        keepingChanges_ = true;
        for (SceneObject* o : order_) noteChange(*o);
    }
    return changed_;
}

void World::clearChanges() {
    // The marks on the objects and the list go together: an object still marked but no longer
    // listed would contradict itself.
    for (SceneObject* o : changed_) o->changed_ = false;
    changed_.clear();
}

std::uint64_t World::takeRemovedShares() {
    // Hands the sum over once and starts again at zero, so a caller that drops the result loses
    // it.
    const std::uint64_t s = removedShares_;
    removedShares_ = 0;
    return s;
}

// --- finding -----------------------------------------------------------------------------------

namespace {
// Does `o`'s chain of names end with `path` ("a/b/c" matches c under b under a)?
bool pathMatches(const SceneObject& o, std::string_view path) {
    // For "a/b/c" the object must be named c; the path shrinks to "a/b" and its parent must be b,
    // then "a" and the next must be a. What stands above a does not matter, and running out of
    // parents first is a mismatch.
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

SceneObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.empty()) return nullptr;
    const auto slash = nameOrPath.rfind('/');
    const bool isPath = slash != std::string_view::npos;
    // The objects of one name, in creation order: the first switched on is the first in order_.
    const auto bucket = impl_->byName_.find(isPath ? nameOrPath.substr(slash + 1) : nameOrPath);
    if (bucket == impl_->byName_.end()) return nullptr;
    for (SceneObject* o : bucket->second.objects) {
        // Objects that are off are passed over, so a later one of the same name can be found;
        // findAny also finds those that are off.
        if (!o->activeInHierarchy_ || o->destroyed_) continue;
        if (!isPath || pathMatches(*o, nameOrPath)) return o;
    }
    return nullptr;
}

SceneObject* World::find(NameLookup& lookup) const {
    // Lists are never taken out of the table, so the one found stays where it is.
    if (lookup.world_ != this || !lookup.bucket_) {
        const auto bucket = impl_->byName_.find(lookup.name_);
        if (bucket == impl_->byName_.end()) return nullptr; // asked again next time: the name may come
        lookup.world_ = this;
        lookup.bucket_ = &bucket->second;
        lookup.changes_ = 0;
    }
    const auto& bucket = *static_cast<const World::NameBucket*>(lookup.bucket_);
    // Any registration, removal or switching under this name raises the count, so an equal count
    // means that the last answer still holds, even when it was null.
    if (lookup.changes_ != bucket.changes) {
        lookup.changes_ = bucket.changes;
        lookup.found_ = nullptr;
        for (SceneObject* o : bucket.objects)
            if (o->activeInHierarchy_ && !o->destroyed_) {
                lookup.found_ = o;
                break;
            }
    }
    return lookup.found_;
}

SceneObject* World::findAny(std::string_view path) const {
    if (path.empty()) return nullptr;
    const auto slash = path.find('/');
    // Without a slash this is the whole path, as substr accepts npos for the length.
    const std::string_view first = path.substr(0, slash);
    for (SceneObject* o : order_) {
        if (o->parent_ || o->destroyed_ || o->name_ != first) continue;
        if (slash == std::string_view::npos) return o;
        // When this root has no such child the search goes on, as another root may have the same
        // name.
        if (SceneObject* c = o->child(path.substr(slash + 1))) return c;
    }
    return nullptr;
}

void World::findAllWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
    out.clear();
    for (SceneObject* o : order_)
        if (o->activeInHierarchy_ && !o->destroyed_ && o->tag_ == tag) out.push_back(o);
}

bool World::invoke(SceneObject& object, std::string_view op, const Arg& arg, std::string_view className) {
    // An empty Arg means no argument at all: the span then has length 0, and only an operation
    // that accepts none fits.
    const bool none = std::holds_alternative<std::monostate>(arg);
    return invokeWith(object, op, std::span<const Arg>(&arg, none ? 0 : 1), className);
}

bool World::invokeWith(SceneObject& object, std::string_view op, std::span<const Arg> args,
                       std::string_view className) {
    for (const auto& c : object.components_) {
        if (!className.empty() && c->classInfo().name != className) continue;
        const OpInfo* info = c->classInfo().op(op);
        if (!info) continue;
        // The first component that has the operation decides. When the arguments do not fit it,
        // later components are not tried.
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
        // The number of texts must match exactly; none is filled in or ignored.
        if (texts.size() != info->args.size()) return false;
        std::vector<Arg> args;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Each text is read as the kind the operation declares at that place: "9" and "true"
            // suit an int and a bool. One that cannot be read returns false before anything is
            // called.
            auto a = argFromText(texts[i], info->args[i]);
            if (!a) return false;
            args.push_back(std::move(*a));
        }
        info->call(*c, args.data());
        return true;
    }
    return false;
}

} // namespace vigil
