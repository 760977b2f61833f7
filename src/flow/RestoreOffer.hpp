#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/store/store.hpp"

#include <string>

namespace vigil {

class Engine;

/// The title's offer, when the save had to be moved aside as damaged, to put back its newest
/// sound backup before the player starts afresh ("RESTORE STAGE 7 FROM 2 HOURS AGO?"), on its
/// template "confirm_restore" over everything. YES writes the backup's keys into the save as one
/// record and opens the title again on it; NO, its key or the back key go on with the new save.
class RestoreOffer : public Behavior {
public:
    static void describe(ClassBuilder<RestoreOffer>& c);
    static constexpr const char* kTemplate = "confirm_restore";

    Ref question; // carries the TextLabel the question is written into

    void Yes();
    void No();

    /// Shows the offer when the store has a backup to offer; false when it has none or the
    /// template is missing (then the new save simply plays).
    static bool show(Engine& engine);
    /// The question for a backup: its stage and how old it is.
    static std::string questionFor(const Store::Backup& backup);
};

} // namespace vigil
