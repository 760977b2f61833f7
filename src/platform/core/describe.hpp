#pragma once

// How a component class tells the engine its fields and operations. Include this only from the
// .cpp that registers classes: it brings in the JSON library.

#include "platform/core/classInfo.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/ring.hpp"
#include "platform/core/vec.hpp"
#include "platform/core/widgets.hpp"

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vigil {

class SceneObject;

/// A field value that does not fit its field; the loader adds the file, object and field.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What reading scene data needs besides the value: references are resolved after the whole
/// scene is built, relative to the object that holds the field.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual void deferRef(Ref& slot, std::string path) = 0;
};

/// Maps objects of a copied tree to their copies, so references inside it follow. Trees are
/// small and copied often in a fight: a list that the world clears and reuses, so a copy costs
/// no allocation beyond its own objects.
class CopyContext {
public:
    std::vector<std::pair<const SceneObject*, SceneObject*>> copies;
    Ref remap(const Ref& r) const {
        const SceneObject* from = r.get();
        if (!from) return r;
        for (const auto& [source, copy] : copies)
            if (source == from) return Ref(copy);
        return r;
    }
};

std::string describeJson(const nlohmann::json& j);

template <class M, class = void> struct FieldCodec;

/// A JSON number as a float. One beyond the float range would turn into an infinity, which the
/// physics engine refuses with an abort, so it is a fault of the data instead.
inline float toFloat(const nlohmann::json& j) {
    const double v = j.get<double>();
    if (!(std::abs(v) <= std::numeric_limits<float>::max()))
        throw FieldError("number " + j.dump() + " is beyond the range of a float");
    return static_cast<float>(v);
}

template <> struct FieldCodec<std::int32_t> {
    static void load(std::int32_t& m, const nlohmann::json& j, LoadContext&) {
        if (!j.is_number_integer()) throw FieldError("expected an integer, found " + describeJson(j));
        // Above 2^63 only the unsigned reading is right: as a signed one 2^64 - 1 would pass as -1.
        const bool fits = j.is_number_unsigned()
                              ? j.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                              : j.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                    j.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!fits)
            throw FieldError("integer " + j.dump() + " is outside the 32-bit range");
        m = static_cast<std::int32_t>(j.get<std::int64_t>());
    }
    static void copy(std::int32_t& d, const std::int32_t& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<float> {
    static void load(float& m, const nlohmann::json& j, LoadContext&) {
        if (!j.is_number()) throw FieldError("expected a number, found " + describeJson(j));
        m = toFloat(j);
    }
    static void copy(float& d, const float& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<bool> {
    static void load(bool& m, const nlohmann::json& j, LoadContext&) {
        if (!j.is_boolean()) throw FieldError("expected true or false, found " + describeJson(j));
        m = j.get<bool>();
    }
    static void copy(bool& d, const bool& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<std::string> {
    static void load(std::string& m, const nlohmann::json& j, LoadContext&) {
        if (!j.is_string()) throw FieldError("expected a text, found " + describeJson(j));
        m = j.get<std::string>();
    }
    static void copy(std::string& d, const std::string& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<Vec3> {
    static void load(Vec3& m, const nlohmann::json& j, LoadContext&) {
        if (!j.is_array() || j.size() < 2 || j.size() > 3)
            throw FieldError("expected [x, y] or [x, y, z], found " + describeJson(j));
        for (const auto& e : j)
            if (!e.is_number()) throw FieldError("expected numbers in [x, y, z], found " + describeJson(e));
        m = {toFloat(j[0]), toFloat(j[1]), j.size() == 3 ? toFloat(j[2]) : 0.0f};
    }
    static void copy(Vec3& d, const Vec3& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<Color> {
    static void load(Color& m, const nlohmann::json& j, LoadContext&);
    static void copy(Color& d, const Color& s, const CopyContext&) { d = s; }
};

/// A reference: an object path from the scene root, "./child/path" inside the holder's own
/// tree, "prefab:NAME" for a template asset, or null.
template <> struct FieldCodec<Ref> {
    static void load(Ref& m, const nlohmann::json& j, LoadContext& ctx) {
        if (j.is_null()) {
            m = Ref{};
            return;
        }
        if (!j.is_string()) throw FieldError("expected an object path, found " + describeJson(j));
        ctx.deferRef(m, j.get<std::string>());
    }
    static void copy(Ref& d, const Ref& s, const CopyContext& ctx) { d = ctx.remap(s); }
};

/// A list of values; vectors, deques and rings alike.
template <class C> struct SequenceCodec {
    using E = typename C::value_type;
    static void load(C& m, const nlohmann::json& j, LoadContext& ctx) {
        if (!j.is_array()) throw FieldError("expected a list, found " + describeJson(j));
        m.clear();
        m.resize(j.size()); // references defer into these slots, so the list must not move after
        for (std::size_t i = 0; i < j.size(); ++i) FieldCodec<E>::load(m[i], j[i], ctx);
    }
    static void copy(C& d, const C& s, const CopyContext& ctx) {
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldCodec<E>::copy(d[i], s[i], ctx);
    }
};

template <class E> struct FieldCodec<std::vector<E>> : SequenceCodec<std::vector<E>> {};
template <class E> struct FieldCodec<std::deque<E>> : SequenceCodec<std::deque<E>> {};
template <class E> struct FieldCodec<Ring<E>> : SequenceCodec<Ring<E>> {};

namespace detail {
template <class A> constexpr OpInfo::ArgKind argKind() {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, std::int32_t>) return OpInfo::ArgKind::Int;
    else if constexpr (std::is_same_v<T, float>) return OpInfo::ArgKind::Float;
    else if constexpr (std::is_same_v<T, bool>) return OpInfo::ArgKind::Bool;
    else {
        static_assert(std::is_same_v<T, std::string>, "operations by name take no argument, or one int, float, bool or std::string");
        return OpInfo::ArgKind::String;
    }
}
} // namespace detail

/// Fills a class's tables: one line per field, one per operation callable by name.
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class M> ClassBuilder& field(const char* name, M T::*member) {
        info_.fields.push_back(FieldInfo{
            name,
            [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                FieldCodec<M>::load(static_cast<T&>(c).*member, j, ctx);
            },
            [member](Component& d, const Component& s, const CopyContext& ctx) {
                FieldCodec<M>::copy(static_cast<T&>(d).*member, static_cast<const T&>(s).*member, ctx);
            }});
        return *this;
    }

    /// A field kept somewhere a member pointer cannot name (an entry of a table of members):
    /// `get` returns it from the object, const or not (a generic lambda).
    template <class M, class Get> ClassBuilder& fieldAt(const char* name, Get get) {
        info_.fields.push_back(FieldInfo{
            name,
            [get](Component& c, const nlohmann::json& j, LoadContext& ctx) { FieldCodec<M>::load(get(static_cast<T&>(c)), j, ctx); },
            [get](Component& d, const Component& s, const CopyContext& ctx) {
                FieldCodec<M>::copy(get(static_cast<T&>(d)), get(static_cast<const T&>(s)), ctx);
            }});
        return *this;
    }

    ClassBuilder& op(const char* name, void (T::*fn)()) {
        info_.ops.push_back(OpInfo{name, {}, [fn](Component& c, const Arg*) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }

    template <class A> ClassBuilder& op(const char* name, void (T::*fn)(A)) {
        using V = std::remove_cvref_t<A>;
        info_.ops.push_back(OpInfo{name, {detail::argKind<A>()}, [fn](Component& c, const Arg* a) {
                                       (static_cast<T&>(c).*fn)(std::get<V>(a[0]));
                                   }});
        return *this;
    }

    template <class A, class B> ClassBuilder& op(const char* name, void (T::*fn)(A, B)) {
        using V = std::remove_cvref_t<A>;
        using W = std::remove_cvref_t<B>;
        info_.ops.push_back(OpInfo{name, {detail::argKind<A>(), detail::argKind<B>()}, [fn](Component& c, const Arg* a) {
                                       (static_cast<T&>(c).*fn)(std::get<V>(a[0]), std::get<W>(a[1]));
                                   }});
        return *this;
    }

private:
    ClassInfo& info_;
};

template <class T> void Registry::add(const char* name) {
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->create = [] { return std::unique_ptr<Component>(new T()); };
    ClassBuilder<T> builder(*info);
    T::describe(builder);
    classes_.push_back(std::move(info));
}

} // namespace vigil
