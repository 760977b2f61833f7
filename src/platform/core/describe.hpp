#pragma once

// How a component class tells the engine its fields and operations: included by the .cpp that
// describes a class. How a field of each kind reads scene data is in describe.cpp, made once for
// the whole program; here a value of scene data is only a name (FieldValue), so no behaviour
// sees the JSON library.

#include "platform/core/classInfo.hpp"
#include "platform/core/color.hpp"
#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/ring.hpp"
#include "platform/core/vec.hpp"

#include <cstdint>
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

/// Reads a field of type M from scene data (`load`, in describe.cpp) and copies it from a
/// template to its copy (`copy`). There is one for each kind of field below; a field of any
/// other type does not compile.
template <class M, class = void> struct FieldCodec;

/// A value copied as it is.
template <class M> struct PlainCopy {
    static void copy(M& d, const M& s, const CopyContext&) { d = s; }
};

template <> struct FieldCodec<std::int32_t> : PlainCopy<std::int32_t> {
    static void load(std::int32_t& m, const FieldValue& v, LoadContext&);
};
template <> struct FieldCodec<float> : PlainCopy<float> {
    static void load(float& m, const FieldValue& v, LoadContext&);
};
template <> struct FieldCodec<bool> : PlainCopy<bool> { static void load(bool& m, const FieldValue& v, LoadContext&); };
template <> struct FieldCodec<std::string> : PlainCopy<std::string> {
    static void load(std::string& m, const FieldValue& v, LoadContext&);
};
template <> struct FieldCodec<Vec3> : PlainCopy<Vec3> { static void load(Vec3& m, const FieldValue& v, LoadContext&); };
template <> struct FieldCodec<Color> : PlainCopy<Color> {
    static void load(Color& m, const FieldValue& v, LoadContext&);
};

/// A reference: an object path from the scene root, "./child/path" inside the holder's own
/// tree, "prefab:NAME" for a template asset, or null.
template <> struct FieldCodec<Ref> {
    static void load(Ref& m, const FieldValue& v, LoadContext& ctx);
    static void copy(Ref& d, const Ref& s, const CopyContext& ctx) { d = ctx.remap(s); }
};

/// A list of values; vectors and rings alike, of any kind of value above but bool.
template <class C> struct SequenceCodec {
    using E = typename C::value_type;
    static void load(C& m, const FieldValue& v, LoadContext& ctx);
    static void copy(C& d, const C& s, const CopyContext& ctx) {
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldCodec<E>::copy(d[i], s[i], ctx);
    }
};

template <class E> struct FieldCodec<std::vector<E>> : SequenceCodec<std::vector<E>> {};
template <class E> struct FieldCodec<Ring<E>> : SequenceCodec<Ring<E>> {};

// Made in describe.cpp, once for the program.
#define VIGIL_SEQUENCE_CODECS(E)                                                                                       \
    extern template struct SequenceCodec<std::vector<E>>;                                                              \
    extern template struct SequenceCodec<Ring<E>>;
VIGIL_SEQUENCE_CODECS(std::int32_t)
VIGIL_SEQUENCE_CODECS(float)
VIGIL_SEQUENCE_CODECS(std::string)
VIGIL_SEQUENCE_CODECS(Vec3)
VIGIL_SEQUENCE_CODECS(Color)
VIGIL_SEQUENCE_CODECS(Ref)
#undef VIGIL_SEQUENCE_CODECS

namespace detail {
template <class A> constexpr OpInfo::ArgKind argKind() {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, std::int32_t>)
        return OpInfo::ArgKind::Int;
    else if constexpr (std::is_same_v<T, float>)
        return OpInfo::ArgKind::Float;
    else if constexpr (std::is_same_v<T, bool>)
        return OpInfo::ArgKind::Bool;
    else {
        static_assert(std::is_same_v<T, std::string>,
                      "operations by name take no argument, or one int, float, bool or std::string");
        return OpInfo::ArgKind::String;
    }
}
} // namespace detail

/// Fills a class's tables: one line per field, one per operation callable by name.
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class M> ClassBuilder& field(const char* name, M T::*member) {
        info_.fields.push_back(FieldInfo{name,
                                         [member](Component& c, const FieldValue& v, LoadContext& ctx) {
                                             FieldCodec<M>::load(static_cast<T&>(c).*member, v, ctx);
                                         },
                                         [member](Component& d, const Component& s, const CopyContext& ctx) {
                                             FieldCodec<M>::copy(static_cast<T&>(d).*member,
                                                                 static_cast<const T&>(s).*member, ctx);
                                         }});
        return *this;
    }

    /// A field kept somewhere a member pointer cannot name (an entry of a table of members):
    /// `get` returns it from the object, const or not (a generic lambda).
    template <class M, class Get> ClassBuilder& fieldAt(const char* name, Get get) {
        info_.fields.push_back(FieldInfo{name,
                                         [get](Component& c, const FieldValue& v, LoadContext& ctx) {
                                             FieldCodec<M>::load(get(static_cast<T&>(c)), v, ctx);
                                         },
                                         [get](Component& d, const Component& s, const CopyContext& ctx) {
                                             FieldCodec<M>::copy(get(static_cast<T&>(d)), get(static_cast<const T&>(s)),
                                                                 ctx);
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
        info_.ops.push_back(
            OpInfo{name, {detail::argKind<A>(), detail::argKind<B>()}, [fn](Component& c, const Arg* a) {
                       (static_cast<T&>(c).*fn)(std::get<V>(a[0]), std::get<W>(a[1]));
                   }});
        return *this;
    }

private:
    ClassInfo& info_;
};

template <class T> void Registry::add(const char* name) {
    // Room first, so the pushes below cannot throw and lose what was made.
    classes_.reserve(classes_.size() + 1);
    if constexpr (std::is_copy_assignable_v<T>) fresh_.reserve(fresh_.size() + 1);
    auto* info = new ClassInfo();
    try {
        info->name = name;
        info->create = []() -> Component* { return new T(); };
        if constexpr (std::is_copy_assignable_v<T>) {
            const T* fresh = new T();
            fresh_.push_back(fresh);
            info->renew = [fresh](Component& c) { static_cast<T&>(c) = *fresh; };
        }
        ClassBuilder<T> builder(*info);
        T::describe(builder);
    } catch (...) {
        delete info;
        throw;
    }
    classes_.push_back(info);
}

} // namespace vigil
