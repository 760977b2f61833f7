#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <string>
#include <string_view>

namespace vigil {

class Store;

/// Whether the save holds anything a start over would take: a stage past the first, coins,
/// levels, skills, kills, deaths or rebirths. A save fresh from a new game holds none.
bool saveHoldsProgress(Store& store);

/// The question asked before a start over wipes a save that holds progress ("ERASE STAGE 7,
/// 1.2M COINS?") with YES and NO, on its template "confirm_erase" over everything. YES calls the
/// operation the asker named, on the asker; NO, its key or the back key leave the save alone.
class EraseConfirm : public Behavior {
public:
    static void describe(ClassBuilder<EraseConfirm>& c);
    static constexpr const char* kTemplate = "confirm_erase";

    Ref question; // carries the TextLabel the question is written into
    Ref asker;
    std::string askerClass;
    std::string confirmOp;

    void Yes();
    void No();

    /// True when there is nothing to lose and `caller` goes on at once. Otherwise the question is
    /// shown and YES will call `op` of `caller`'s behaviour `className`; false.
    static bool askFirst(Behavior& caller, std::string_view className, std::string_view op);
    /// The question for the save as it stands.
    static std::string questionFor(Store& store);

private:
    void close();
};

} // namespace vigil
