#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vigil {

class Component;
class LoadContext;
class CopyContext;
class FieldValue; // a value of scene data (fieldValue.hpp, for the loader only)
template <class T> class ClassBuilder;

/// A callable held as one plain function and a few bytes of its own, for the tables below:
/// std::function would bring <functional> and <memory> into every behaviour. It takes the
/// callables the tables are made of, lambdas that capture a member pointer or a number, which
/// are trivially copyable and small; any other does not compile.
template <class Signature> class SmallFunction;
template <class R, class... A> class SmallFunction<R(A...)> {
public:
    SmallFunction() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, SmallFunction>>>
    SmallFunction(F f) { // NOLINT: made from a lambda, as std::function is
        static_assert(std::is_trivially_copyable_v<F> && sizeof(F) <= kBytes && alignof(F) <= alignof(std::max_align_t),
                      "a table's callable captures only a few trivially copyable values");
        ::new (static_cast<void*>(bytes_)) F(f);
        call_ = [](const void* at, A... a) -> R {
            return (*std::launder(static_cast<const F*>(at)))(std::forward<A>(a)...);
        };
    }
    R operator()(A... a) const { return call_(bytes_, std::forward<A>(a)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    static constexpr std::size_t kBytes = 32;
    alignas(std::max_align_t) unsigned char bytes_[kBytes] = {};
    R (*call_)(const void*, A...) = nullptr;
};

/// An argument passed to an operation by name: from a button binding, an animation event or a
/// script line.
using Arg = std::variant<std::monostate, std::int32_t, float, bool, std::string>;

/// One public field of a component: how scene data sets it and how a template copy copies it.
struct FieldInfo {
    std::string name;
    SmallFunction<void(Component&, const FieldValue&, LoadContext&)> load;
    SmallFunction<void(Component&, const Component&, const CopyContext&)> copy;
};

/// One operation that a control, an animation event or a script may call by name, with the
/// arguments it takes (none, one or two), in order.
struct OpInfo {
    enum class ArgKind { None, Int, Float, Bool, String };
    std::string name;
    std::vector<ArgKind> args;
    /// Calls it with `args.size()` values of the kinds it takes.
    SmallFunction<void(Component&, const Arg*)> call;
    /// Whether `given` are what it takes; one that takes nothing ignores whatever is given.
    bool fits(const Arg* given, std::size_t count) const;
};

/// A text from a script or scene data as an argument of `kind`; nothing when it is not one
/// (a number out of the 32-bit range, a float that is not finite, a bool other than
/// true/false/1/0).
std::optional<Arg> argFromText(const std::string& text, OpInfo::ArgKind kind);

/// What the engine knows of a component class: its name, how to make one, its field table and
/// its operations by name. Built once per class by its `describe` function.
struct ClassInfo {
    std::string name;
    /// A new component of the class, owned by the caller.
    Component* (*create)() = nullptr;
    /// Puts a component of this class back to the state `create` gives it, in the memory it
    /// has, its own storage kept where it can be (empty for a class that cannot be assigned):
    /// how a removed copy becomes a copy made ahead again. The component's place in its object
    /// is the caller's to keep.
    SmallFunction<void(Component&)> renew;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const FieldInfo* field(std::string_view n) const;
    const OpInfo* op(std::string_view n) const;

    /// Whether components of this class are of a C++ type, by the type's kind number, as
    /// `componentAs` found out the first time it asked: 1 yes, -1 no, 0 not asked yet.
    mutable std::vector<signed char> kinds;
};

namespace detail {
int nextKindNumber();
/// How many kind numbers have been given so far.
int kindCount();
/// A small number for each C++ type asked about, given on first use.
template <class T> int kindNumber() {
    static const int n = nextKindNumber();
    return n;
}
} // namespace detail

/// The classes that scene data may name, by class name.
class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    Registry(Registry&& other) noexcept : classes_(std::move(other.classes_)), fresh_(std::move(other.fresh_)) {
        other.classes_.clear();
        other.fresh_.clear();
    }
    Registry& operator=(Registry&& other) noexcept {
        std::swap(classes_, other.classes_);
        std::swap(fresh_, other.fresh_);
        return *this;
    }
    ~Registry();

    /// Registers `T` under `name`; `T::describe(ClassBuilder<T>&)` fills in its tables. A later
    /// registration under a name already taken is the one found from then on.
    template <class T> void add(const char* name);

    const ClassInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::vector<ClassInfo*> classes_;     // owned; each stays where it is, components point at it
    std::vector<const Component*> fresh_; // owned: each class's state as made, which `renew` copies
};

} // namespace vigil
