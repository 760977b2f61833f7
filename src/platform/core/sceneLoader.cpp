// Scene data: the catalogue of scene files, template assets and the loader that builds objects
// from JSON, checking every name and value before anything of the current scene is touched.

#include "platform/core/behavior.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/fieldValue.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/text.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldImpl.hpp"

#include <algorithm>
#include <set>

namespace vigil {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A name or a path from a data file, as a message quotes it: its start only, and printable.
std::string inQuotes(std::string_view s) { return "\"" + printable(s, 60) + "\""; }

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A template that leads back to itself: the loop, and the way to where it closes.
struct CopiesItself : LoadError {
    using LoadError::LoadError;
};

// Parses a data file, refusing duplicate keys (the JSON library would silently keep the last).
// The error names the key, the component class and the object it was found in: worked out by
// `findDuplicate`, which reads the file again, only once an object turned out to keep fewer keys
// than it was given.
nlohmann::json findDuplicate(const std::filesystem::path& path, const std::string& display);

nlohmann::json parseFile(const std::filesystem::path& path, const std::string& display) {
    std::vector<std::size_t> keys; // met in each object open around the parser
    bool duplicate = false;
    auto count = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) {
            keys.push_back(0);
        } else if (event == E::key && !keys.empty()) {
            ++keys.back();
        } else if (event == E::object_end && !keys.empty()) {
            duplicate = duplicate || parsed.size() != keys.back();
            keys.pop_back();
        }
    };
    auto j = readJsonFile<nlohmann::json>(path, kLargestDataFile, display, count, DuplicateKeys::CallerRefuses);
    return duplicate ? findDuplicate(path, display) : j;
}

nlohmann::json findDuplicate(const std::filesystem::path& path, const std::string& display) {
    std::vector<std::set<std::string>> keys;
    std::string duplicate, inClass, inObject;
    std::size_t watchDepth = 0; // depth of the next object out from the duplicate to end
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) {
            keys.emplace_back();
        } else if (event == E::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
                   duplicate.empty()) {
            duplicate = parsed.get<std::string>();
            watchDepth = keys.size();
        } else if (event == E::object_end && !keys.empty()) {
            // On the way out of the objects around the duplicate, note the nearest class and name.
            if (keys.size() == watchDepth) {
                if (parsed.contains("class") && parsed["class"].is_string()) {
                    if (inClass.empty()) inClass = parsed["class"].get<std::string>();
                } else if (inObject.empty() && parsed.contains("name") && parsed["name"].is_string()) {
                    inObject = parsed["name"].get<std::string>();
                }
                --watchDepth;
            }
            keys.pop_back();
        }
    };
    auto j = readJsonFile<nlohmann::json>(path, kLargestDataFile, display, watch, DuplicateKeys::CallerRefuses);
    if (!duplicate.empty()) {
        std::string where = display + ": ";
        if (!inObject.empty()) where += "object \"" + printable(inObject, 40) + "\": ";
        where += "key \"" + printable(duplicate, 40) + "\"";
        if (!inClass.empty()) where += " of " + printable(inClass, 40);
        throw LoadError(where + " appears twice in one JSON object");
    }
    return j;
}

// The scene files of the folder (bases left out) with what each declares at its top. A file
// that does not read is still a scene of the catalogue (loading it says why it does not load),
// and one fault more.
SceneCatalogue readCatalogue(const std::filesystem::path& dir) {
    std::vector<SceneCatalogue::Scene> scenes;
    std::vector<std::string> faults;
    std::error_code ec;
    // Whatever its kind, as the templates are: a pipe or a link to nowhere is a fault named here.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        SceneCatalogue::Scene scene;
        scene.name = entry.path().stem().string();
        if (!scene.name.empty() && scene.name[0] == '_') continue;
        scene.file = entry.path();
        const std::string display = entry.path().filename().string();
        try {
            const nlohmann::json j = parseFile(entry.path(), display);
            if (j.is_object() && j.contains("stage")) {
                const auto& n = j["stage"];
                // Above 2^63 only the unsigned reading is right.
                const bool fits =
                    n.is_number_integer() &&
                    (n.is_number_unsigned()
                         ? n.get<std::uint64_t>() >= 1 && n.get<std::uint64_t>() <= std::uint64_t{kInt32Max}
                         : n.get<std::int64_t>() >= 1 && n.get<std::int64_t>() <= kInt32Max);
                if (!fits)
                    throw LoadError(display + ": \"stage\" must be a whole number from 1, the stage's number, found " +
                                    describeJson(n));
                scene.stage = static_cast<std::int32_t>(n.get<std::int64_t>());
            }
            if (j.is_object() && j.contains("music")) {
                const auto& m = j["music"];
                if (!m.is_string() || m.get<std::string>().empty())
                    throw LoadError(display + ": \"music\" must be the name of a tune, found " + describeJson(m));
                scene.music = m.get<std::string>();
            }
        } catch (const std::exception& e) {
            faults.emplace_back(e.what());
        }
        scenes.push_back(std::move(scene));
    }
    SceneCatalogue catalogue;
    catalogue.assign(std::move(scenes), std::move(faults));
    return catalogue;
}

void scanDirectory(const std::filesystem::path& dir, std::map<std::string, std::filesystem::path>& out,
                   bool skipBases) {
    out.clear();
    std::error_code ec;
    // Whatever its kind: a pipe or a link to nowhere among the scenes is named when it is read,
    // not left out of the catalogue to show up as a scene that is not there.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string stem = entry.path().stem().string();
        if (skipBases && !stem.empty() && stem[0] == '_') continue;
        out[lower(stem)] = entry.path();
    }
}

} // namespace

/// Builds the objects of one data file, detached from the running scene until every name and
/// value has been checked.
class SceneLoader final : public LoadContext {
public:
    /// `replacesScene`: the file is a scene, so the running scene's objects (but for those that
    /// survive loads) are gone by the time it starts and cannot be referred to.
    SceneLoader(World& world, std::string display, bool replacesScene)
        : world_(world), display_(std::move(display)), replacesScene_(replacesScene) {
        displays_.push_back(display_);
    }

    /// The template asset of that name, loaded on first use; null when there is no such file.
    /// Throws with the asset's own error when it does not load.
    static SceneObject* loadPrefab(World& world, std::string_view name);

    void deferRef(Ref& slot, std::string path) override {
        deferred_.push_back({&slot, std::move(path), holder_, displayAt_, component_, field_});
    }

    void readScene(const nlohmann::json& j, int depth = 0) {
        expectObject(j, "the file");
        // What a scene says of itself belongs to its own file: the catalogue reads it there.
        if (depth == 0)
            checkKeys(j, {"base", "objects", "set", "stage", "music"}, [] { return std::string("the file"); });
        else
            checkKeys(j, {"base", "objects", "set"}, [] { return std::string("the base"); });
        if (j.contains("base")) {
            if (depth > 4) throw LoadError(display_ + ": bases nest too deep");
            const auto& b = j["base"];
            if (!b.is_string()) throw LoadError(display_ + ": \"base\" must be a scene file name");
            const auto file = world_.impl_->dataDir_ / "scenes" / ("_" + b.get<std::string>() + ".json");
            const std::string saved = display_;
            const std::size_t savedAt = displayAt_;
            display_ = file.filename().string();
            displayAt_ = displays_.size();
            displays_.push_back(display_);
            readScene(parseFile(file, display_), depth + 1);
            display_ = saved;
            displayAt_ = savedAt;
        }
        if (j.contains("objects")) {
            const auto& list = j["objects"];
            if (!list.is_array()) throw LoadError(display_ + ": \"objects\" must be a list");
            for (const auto& o : list) build(o, nullptr);
        }
        if (j.contains("set")) {
            const auto& set = j["set"];
            expectObject(set, "\"set\"");
            for (const auto& [target, fields] : set.items()) patch(target, fields);
        }
    }

    SceneObject& readPrefab(const nlohmann::json& j) { return build(j, nullptr); }

    /// Resolves the references, now that every object of the file exists.
    void resolve() {
        for (const auto& d : deferred_) {
            SceneObject* target = nullptr;
            const auto where = [&] { return fieldWhere(displays_[d.display], *d.holder, *d.component, *d.field); };
            if (d.path.rfind("prefab:", 0) == 0) {
                target = templateAsset(d.path.substr(7), where);
            } else if (d.path.rfind("./", 0) == 0 || d.path.rfind("../", 0) == 0) {
                target = d.holder->child(d.path);
            } else {
                target = findInRoots(d.path);
                if (!target) {
                    target = world_.findAny(d.path);
                    if (target && replacesScene_ && !survivesLoads(*target))
                        throw LoadError(where() + ": " + inQuotes(d.path) + " is only in the scene this one replaces");
                }
            }
            if (!target) throw LoadError(where() + ": no object " + inQuotes(d.path));
            *d.slot = Ref(target);
        }
        deferred_.clear();
    }

    /// Frees what was built, after a failed load; no hook ever ran on it.
    void discard() {
        for (SceneObject* r : roots_) releaseTree(*r);
        roots_.clear();
    }

    const std::vector<SceneObject*>& roots() const { return roots_; }

private:
    struct Deferred {
        Ref* slot;
        std::string path;
        SceneObject* holder;
        std::size_t display; // the file it was read from, in `displays_`
        const Component* component;
        const FieldInfo* field;
    };

    static bool survivesLoads(const SceneObject& o) {
        const SceneObject* root = &o;
        while (root->parent_) root = root->parent_;
        return root->survivesLoads_;
    }

    // `where` words the place that names the template, for a message only.
    template <class Where> SceneObject* templateAsset(const std::string& name, const Where& where) {
        SceneObject* asset = nullptr;
        try {
            asset = loadPrefab(world_, name);
        } catch (const CopiesItself& e) {
            // Each placement on the way out says where it is, without repeating what does not load.
            throw CopiesItself(where() + ": " + e.what());
        } catch (const std::exception& e) {
            throw LoadError(where() + ": template asset " + inQuotes(name) + " does not load: " + e.what());
        }
        if (!asset) throw LoadError(where() + ": no template asset " + inQuotes(name));
        return asset;
    }

    void releaseTree(SceneObject& o) {
        for (SceneObject* c : o.children_) releaseTree(*c);
        world_.release(o);
    }

    void expectObject(const nlohmann::json& j, const std::string& what) const {
        if (!j.is_object()) throw LoadError(display_ + ": " + what + " must be a JSON object");
    }

    template <class What>
    void checkKeys(const nlohmann::json& j, std::initializer_list<std::string_view> allowed, const What& what) const {
        for (const auto& [k, v] : j.items())
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                throw LoadError(display_ + ": " + what() + ": unknown key " + inQuotes(k));
    }

    SceneObject* findInRoots(std::string_view path) const {
        const auto slash = path.find('/');
        const std::string_view first = path.substr(0, slash);
        for (SceneObject* r : roots_) {
            if (r->name() != first) continue;
            if (slash == std::string_view::npos) return r;
            if (SceneObject* c = r->child(path.substr(slash + 1))) return c;
        }
        return nullptr;
    }

    // The places messages name, worded only when there is a message: a load that goes well
    // reads hundreds of objects and fields.
    std::string objectLabel(const SceneObject& o) const { return display_ + ": object " + inQuotes(o.path()); }
    static std::string fieldWhere(const std::string& display, const SceneObject& o, const Component& comp,
                                  const FieldInfo& f) {
        return display + ": object " + inQuotes(o.path()) + ": field " + inQuotes(f.name) + " of " +
               comp.classInfo().name;
    }

    SceneObject& build(const nlohmann::json& j, SceneObject* parent) {
        if (!j.is_object()) throw LoadError(display_ + ": an object entry must be a JSON object");
        const bool fromPrefab = j.contains("prefab");
        if (!fromPrefab && !j.contains("name")) throw LoadError(display_ + ": an object has no \"name\"");
        const std::string name =
            j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : std::string{};
        if (j.contains("name") && !j["name"].is_string())
            throw LoadError(display_ + ": an object's \"name\" must be a text");
        const auto label = [&] {
            return display_ + ": object " + inQuotes(name.empty() && fromPrefab ? jsonPrefix(j["prefab"]) : name);
        };
        checkKeys(j, {"name", "tag", "active", "position", "components", "children", "prefab", "set"}, label);

        SceneObject* o;
        if (fromPrefab) {
            if (!j["prefab"].is_string()) throw LoadError(label() + ": \"prefab\" must be a text");
            SceneObject* asset = templateAsset(j["prefab"].get<std::string>(), label);
            o = &world_.copyTree(*asset, parent);
            if (!name.empty()) o->name_ = name;
        } else {
            o = &world_.allocate(name);
            if (parent) {
                o->parent_ = parent;
                parent->children_.push_back(o);
            }
        }
        // Listed at once, so that a fault further down still frees it.
        if (!parent) roots_.push_back(o);
        if (j.contains("tag")) {
            if (!j["tag"].is_string()) throw LoadError(objectLabel(*o) + ": \"tag\" must be a text");
            o->tag_ = j["tag"].get<std::string>();
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) throw LoadError(objectLabel(*o) + ": \"active\" must be true or false");
            o->activeSelf_ = j["active"].get<bool>();
        }
        if (j.contains("position")) {
            NullContext none;
            try {
                FieldCodec<Vec3>::load(o->local_, FieldValue(j["position"]), none);
            } catch (const FieldError& e) {
                throw LoadError(objectLabel(*o) + ": \"position\": " + e.what());
            }
        }
        if (j.contains("components")) {
            const auto& list = j["components"];
            if (!list.is_array()) throw LoadError(objectLabel(*o) + ": \"components\" must be a list");
            for (const auto& c : list) addComponent(*o, c);
        }
        if (j.contains("children")) {
            const auto& list = j["children"];
            if (!list.is_array()) throw LoadError(objectLabel(*o) + ": \"children\" must be a list");
            for (const auto& c : list) build(c, o);
        }
        if (j.contains("set")) {
            expectObject(j["set"], "\"set\" of " + objectLabel(*o));
            for (const auto& [target, fields] : j["set"].items()) patchOn(*o, target, fields);
        }
        return *o;
    }

    struct NullContext final : LoadContext {
        void deferRef(Ref&, std::string) override {}
    };

    void addComponent(SceneObject& o, const nlohmann::json& c) {
        if (!c.is_object() || !c.contains("class") || !c["class"].is_string())
            throw LoadError(objectLabel(o) + ": a component needs a \"class\" name");
        const std::string cls = c["class"].get<std::string>();
        const ClassInfo* info = world_.registry_.find(cls);
        if (!info) throw LoadError(objectLabel(o) + ": unknown behaviour " + inQuotes(cls));
        Component& comp = world_.attach(o, *info);
        for (const auto& [k, v] : c.items())
            if (k != "class") setField(o, comp, k, v);
    }

    void setField(SceneObject& o, Component& comp, const std::string& fieldName, const nlohmann::json& value) {
        const FieldInfo* f = comp.classInfo().field(fieldName);
        if (!f)
            throw LoadError(objectLabel(o) + ": unknown field " + inQuotes(fieldName) + " of " + comp.classInfo().name);
        holder_ = &o;
        component_ = &comp;
        field_ = f;
        // A later "set" replaces the field: references it held must neither resolve over the new
        // value nor be written into a list the new value has reallocated.
        std::erase_if(deferred_, [&](const Deferred& d) { return d.component == &comp && d.field == f; });
        try {
            f->load(comp, FieldValue(value), *this);
        } catch (const FieldError& e) {
            throw LoadError(fieldWhere(display_, o, comp, *f) + ": " + e.what());
        }
    }

    // "path:Class" or "Class" (on `base` itself), with fields to set on that component.
    void patchOn(SceneObject& base, const std::string& target, const nlohmann::json& fields) {
        const auto colon = target.rfind(':');
        const std::string path = colon == std::string::npos ? std::string{} : target.substr(0, colon);
        const std::string cls = colon == std::string::npos ? target : target.substr(colon + 1);
        SceneObject* o = path.empty() ? &base : base.child(path);
        if (!o) throw LoadError(objectLabel(base) + ": \"set\": no child " + inQuotes(path));
        applyPatch(*o, cls, fields);
    }

    void patch(const std::string& target, const nlohmann::json& fields) {
        const auto colon = target.rfind(':');
        if (colon == std::string::npos)
            throw LoadError(display_ + ": \"set\" entries are written \"path:Class\", found " + inQuotes(target));
        SceneObject* o = findInRoots(target.substr(0, colon));
        if (!o) throw LoadError(display_ + ": \"set\": no object " + inQuotes(target.substr(0, colon)));
        applyPatch(*o, target.substr(colon + 1), fields);
    }

    void applyPatch(SceneObject& o, const std::string& cls, const nlohmann::json& fields) {
        Component* comp = o.component(cls);
        if (!comp) throw LoadError(objectLabel(o) + ": has no " + cls + " to set fields on");
        if (!fields.is_object()) throw LoadError(objectLabel(o) + ": fields of " + cls + " must be a JSON object");
        for (const auto& [k, v] : fields.items()) setField(o, *comp, k, v);
    }

    World& world_;
    std::string display_;
    std::vector<SceneObject*> roots_;
    std::vector<Deferred> deferred_;
    bool replacesScene_;
    std::vector<std::string> displays_; // the files read, the scene's or template's own and its bases
    std::size_t displayAt_ = 0;         // the one being read
    SceneObject* holder_ = nullptr;
    const Component* component_ = nullptr;
    const FieldInfo* field_ = nullptr;
};

// --- the catalogue and loading -----------------------------------------------------------------

bool World::setDataDirectory(const std::string& dir) {
    impl_->dataDir_ = dir;
    impl_->scenes_ = readCatalogue(impl_->dataDir_ / "scenes");
    scanDirectory(impl_->dataDir_ / "prefabs", impl_->prefabFiles_, false);
    impl_->animations_ = AnimationLibrary{};
    return impl_->animations_.loadDirectory(impl_->dataDir_ / "animations", engine_.log);
}

std::string World::dataDirectory() const { return impl_->dataDir_.string(); }
const SceneCatalogue& World::scenes() const { return impl_->scenes_; }
const AnimationLibrary& World::animations() const { return impl_->animations_; }
AnimationLibrary& World::animations() { return impl_->animations_; }

std::vector<std::string> World::sceneNames() const {
    std::vector<std::string> out;
    for (const auto& scene : impl_->scenes_.scenes()) out.push_back(scene.name);
    return out;
}

bool World::hasScene(std::string_view name) const { return impl_->scenes_.has(name); }

std::optional<std::filesystem::path> World::Impl::sceneFile(std::string_view name) const {
    const SceneCatalogue::Scene* scene = scenes_.find(name);
    if (!scene) return std::nullopt;
    return scene->file;
}

std::optional<std::filesystem::path> World::Impl::prefabFile(std::string_view name) const {
    auto it = prefabFiles_.find(lower(name));
    if (it == prefabFiles_.end()) return std::nullopt;
    return it->second;
}

bool World::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        engine_.log.error("unknown scene \"" + printable(name) + "\": staying in \"" + sceneName_ + "\"");
        return false;
    }
    pendingScene_ = std::string(name);
    return true;
}

SceneObject* SceneLoader::loadPrefab(World& world, std::string_view name) {
    const std::string key = lower(name);
    // A template that leads back to itself, placed in itself or named by a reference of its own
    // or of a template it names, is copied by each of its copies: a run of copies without end.
    auto& chain = world.impl_->prefabsLoading_;
    if (const auto at = std::find(chain.begin(), chain.end(), key); at != chain.end()) {
        std::string cycle;
        for (auto it = at; it != chain.end(); ++it) cycle += *it + " -> ";
        throw CopiesItself("template \"" + key + "\" copies itself (" + cycle + key + ")");
    }
    if (auto it = world.impl_->prefabs_.find(key); it != world.impl_->prefabs_.end()) return it->second;
    const auto file = world.impl_->prefabFile(name);
    if (!file) return nullptr;
    const std::string display = "prefabs/" + file->filename().string();
    SceneLoader loader(world, display, false);
    chain.push_back(key);
    try {
        SceneObject& root = loader.readPrefab(parseFile(*file, display));
        // Cached before its references resolve, so that templates referring to each other find
        // one another; the chain above refuses those that lead back.
        world.impl_->prefabs_[key] = &root;
        loader.resolve();
        std::vector<SceneObject*> stack{&root};
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            o->asset_ = true;
            for (SceneObject* c : o->children_) stack.push_back(c);
        }
        chain.pop_back();
        return &root;
    } catch (...) {
        chain.pop_back();
        world.impl_->prefabs_.erase(key);
        loader.discard();
        throw;
    }
}

SceneObject* World::prefab(std::string_view name) {
    try {
        return SceneLoader::loadPrefab(*this, name);
    } catch (const std::exception& e) {
        engine_.log.error(e.what());
        return nullptr;
    }
}

void World::clearScene() {
    // Contact-end hooks run while the scene goes and may make objects: walk a copy.
    std::vector<SceneObject*> roots;
    for (SceneObject* o : order_)
        if (!o->parent_ && !o->survivesLoads_) roots.push_back(o);
    for (SceneObject* o : roots) destroy(*o);
    removeDestroyed();
    impl_->spares_.clear(); // each scene makes room for its own copies
}

bool World::loadSceneNow(std::string_view name) {
    const auto file = impl_->sceneFile(name);
    if (!file) {
        engine_.log.error("unknown scene \"" + printable(name) + "\": staying in \"" + sceneName_ + "\"");
        return false;
    }
    const std::string display = file->filename().string();
    SceneLoader loader(*this, display, true);
    try {
        loader.readScene(parseFile(*file, display));
        loader.resolve();
    } catch (const std::exception& e) {
        loader.discard();
        engine_.log.error(e.what());
        return false;
    }
    clearScene();
    sceneExitClaimed_ = false;
    sceneName_ = file->stem().string();
    engine_.log.info("scene \"" + sceneName_ + "\" loaded");
    for (SceneObject* root : loader.roots()) commit(*root);
    if (impl_->hooks_.onSceneLoaded) impl_->hooks_.onSceneLoaded(sceneName_);
    return true;
}

bool World::reloadData(std::string& error) {
    // The clips first, into a library of their own: a file that does not read changes nothing.
    Log clipLog;
    clipLog.quiet(true);
    auto clips = std::make_unique<AnimationLibrary>();
    if (!clips->loadDirectory(impl_->dataDir_ / "animations", clipLog)) {
        error = clipLog.lastError();
        engine_.log.error(error);
        return false;
    }
    // A scene file that does not read, or declares its stage wrongly, changes nothing either.
    SceneCatalogue scenes = readCatalogue(impl_->dataDir_ / "scenes");
    if (!scenes.faults().empty()) {
        error = scenes.faults().front();
        engine_.log.error(error);
        return false;
    }
    SceneCatalogue oldScenes = std::move(impl_->scenes_);
    impl_->scenes_ = std::move(scenes);
    auto oldPrefabFiles = impl_->prefabFiles_;
    scanDirectory(impl_->dataDir_ / "prefabs", impl_->prefabFiles_, false);
    // The templates are read again as the scene asks for them; the old ones wait aside until
    // the scene has loaded on the new ones.
    std::unordered_map<std::string, SceneObject*> oldPrefabs;
    oldPrefabs.swap(impl_->prefabs_);
    std::swap(impl_->animations_, *clips);
    const std::string name = sceneName_;
    const int errorsBefore = engine_.log.count(LogLevel::Error);
    const bool loaded = !name.empty() && loadSceneNow(name);
    // Templates live outside every scene: freed as a failed load frees what it built (a Ref to
    // one reads as gone from then on).
    auto drop = [this](std::unordered_map<std::string, SceneObject*>& templates) {
        std::vector<SceneObject*> stack;
        for (auto& [key, root] : templates)
            if (root) stack.push_back(root);
        templates.clear();
        std::vector<SceneObject*> all;
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            all.push_back(o);
            for (SceneObject* c : o->children_) stack.push_back(c);
        }
        for (auto it = all.rbegin(); it != all.rend(); ++it) release(**it);
    };
    if (!loaded) {
        error = engine_.log.count(LogLevel::Error) > errorsBefore ? engine_.log.lastError()
                                                                  : "no scene is running to load again";
        drop(impl_->prefabs_);
        impl_->prefabs_.swap(oldPrefabs);
        std::swap(impl_->animations_, *clips);
        impl_->scenes_ = std::move(oldScenes);
        impl_->prefabFiles_ = std::move(oldPrefabFiles);
        return false;
    }
    drop(oldPrefabs);
    impl_->retiredClips_.push_back(std::move(clips));
    return true;
}

} // namespace vigil
