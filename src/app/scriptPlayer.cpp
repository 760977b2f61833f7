/*
 * Carries out a script's actions when their time comes and keeps what failed. `runDue` goes
 * through the pending actions and gives each due one to `perform`, which queues input, invokes an
 * operation or checks the world. A failed expectation goes to `failures_`, while a target missing
 * for input or an invoke does not count as a failure. The caller advances the world between calls,
 * and calls `checkWatches` after a frame to hear of watched objects that changed.
 */
#include "app/scriptPlayer.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vigil {

namespace {

std::string lower(std::string s) {
    // The cast to `unsigned char` matters: `std::tolower` is undefined for a negative `char`.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

ScriptPlayer::ScriptPlayer(Engine& engine, const std::optional<Script>& script, Screenshot screenshot)
    : engine_(engine), screenshot_(std::move(screenshot)) {
    if (script) {
        // Holds pointers into the script's own list, so the script must outlive the player and
        // stay unchanged.
        for (const auto& a : script->actions) pending_.push_back({&a, a.at});
    }
}

void ScriptPlayer::runDue(double now) {
    now_ = now;
    // A frame's time is a rounded product and can land just below the time a script names; without
    // this margin the action would slip to the next frame.
    const double t = now + 1e-9;
    for (auto& p : pending_) {
        // A loop, since a short period can fall due several times in one frame: with a period of
        // 0.005 and frames of 1/60 s, about three times. All due repeats of one action run before
        // the next action in the list.
        while (p.action && p.next <= t) {
            perform(*p.action);
            // Actions further down the list stay undone, even those due at this same time.
            if (finished()) return;
            if (p.action->every > 0) {
                ++p.repeats;
                // Counted from the start, so errors do not add up: "every 0.5" from 2 gives 2.5,
                // then 3. With "until 3" the run at 3 still happens, and 3.5 retires the action.
                p.next = p.action->at + p.action->every * static_cast<double>(p.repeats);
                if (p.next > p.action->until + 1e-9) p.action = nullptr;
            } else {
                // A null action marks the entry as done; erasing it would upset the loop over
                // `pending_`.
                p.action = nullptr;
            }
        }
    }
}

void ScriptPlayer::fail(const ScriptAction& a, const std::string& what) {
    char at[32];
    std::snprintf(at, sizeof at, "%.2f", now_);
    failures_.push_back("script line " + std::to_string(a.line) + " at " + at + " s: " + what);
}

void ScriptPlayer::perform(const ScriptAction& a) {
    World& world = engine_.world;
    Log& log = engine_.log;
    switch (a.kind) {
    case ScriptAction::Kind::Tap: {
        SceneObject* o = world.find(a.target);
        if (!o) break; // a name not switched on taps nothing
        const auto rect = world.screenRect(*o);
        if (!rect) {
            log.warning("script: \"" + a.target + "\" is not on the screen; nothing tapped");
            break;
        }
        // The centre of the control: left 10 and width 40 tap at x 30.
        engine_.input.queueTap({rect->left + rect->width / 2, rect->top + rect->height / 2});
        break;
    }
    case ScriptAction::Kind::TapXY:
        engine_.input.queueTap({a.x, a.y});
        break;
    case ScriptAction::Kind::Key:
        // The parser let through only names that this lookup knows, so the dereference holds.
        engine_.input.queueKey(*keyFromName(a.target));
        break;
    case ScriptAction::Kind::Pad:
        engine_.input.queueKey(*keyOfPadButton(a.target), true);
        break;
    case ScriptAction::Kind::Hover: {
        // The mouse pointer over the centre of a control (drawing only: what shows it lit).
        const SceneObject* o = a.target == "off" ? nullptr : world.find(a.target);
        // "off" leaves no rectangle and takes the pointer away without a warning; a control that
        // is not found takes it away too, but warns.
        const auto rect = o ? world.screenRect(*o) : std::nullopt;
        if (a.target != "off" && !rect)
            log.warning("script: \"" + a.target + "\" is not on the screen; nothing hovered");
        engine_.input.setPointer(
            rect ? std::optional<Tap>(Tap{rect->left + rect->width / 2, rect->top + rect->height / 2}) : std::nullopt,
            a.argument == "held");
        break;
    }
    case ScriptAction::Kind::FocusLost:
        engine_.input.queueFocusLost();
        break;
    case ScriptAction::Kind::Invoke:
        invoke(a);
        break;
    case ScriptAction::Kind::ExpectScene:
        // Case does not matter for scene names: "Menu" matches "menu".
        if (lower(world.sceneName()) != lower(a.target))
            fail(a, "expected scene " + a.target + ", found " + world.sceneName());
        break;
    case ScriptAction::Kind::ExpectActive:
        if (!world.find(a.target)) fail(a, "expected " + a.target + " switched on, found it off or absent");
        break;
    case ScriptAction::Kind::ExpectInactive:
        // Passes for whatever `find` does not return, so a misspelt name passes as well.
        if (world.find(a.target)) fail(a, "expected " + a.target + " off or absent, found it switched on");
        break;
    case ScriptAction::Kind::ExpectStore: {
        // A missing key reads as "(absent)", so "expect store KEY (absent)" checks that it is not
        // there.
        const std::string found = storeValue(a.target);
        if (found != a.argument) fail(a, "expected store " + a.target + " = " + a.argument + ", found " + found);
        break;
    }
    case ScriptAction::Kind::ExpectText: {
        SceneObject* o = world.find(a.target);
        const auto* label = o ? o->get<TextLabel>() : nullptr;
        if (!label)
            fail(a, "expected a switched-on text label " + a.target + ", found none");
        else if (label->text != a.argument)
            fail(a, "expected " + a.target + " to read \"" + a.argument + "\", found \"" + label->text + "\"");
        break;
    }
    case ScriptAction::Kind::Screenshot:
        // Without a renderer the picture is skipped and does not count as unwritten. One that
        // fails to write is kept in `unwrittenShots_`, and the script goes on.
        if (!screenshot_)
            log.warning("script: no renderer in this run; screenshot " + a.target + " skipped");
        else if (!screenshot_(a.target)) {
            log.error("script: could not write screenshot " + a.target);
            unwrittenShots_.push_back(a.target);
        }
        break;
    case ScriptAction::Kind::Watch: {
        const bool on = world.find(a.target) != nullptr;
        // The starting state is stored and reported at once, so later checks have something to
        // differ from.
        watches_.push_back({a.target, on});
        if (onActiveChanged) onActiveChanged(a.target, on);
        break;
    }
    case ScriptAction::Kind::Quit:
        quit_ = true;
        break;
    }
}

// Compares with the state last seen, so an object switched off and on again between two calls goes
// unnoticed.
void ScriptPlayer::checkWatches() {
    for (auto& w : watches_) {
        const bool on = engine_.world.find(w.name) != nullptr;
        if (on == w.on) continue;
        w.on = on;
        if (onActiveChanged) onActiveChanged(w.name, on);
    }
}

void ScriptPlayer::invoke(const ScriptAction& a) {
    Log& log = engine_.log;
    SceneObject* o = engine_.world.find(a.target);
    if (!o) {
        log.warning("script: invoke " + a.op + ": no switched-on object \"" + a.target + "\"");
        return;
    }
    // The first component whose class has the operation decides: if the arguments do not fit it,
    // the others are not tried.
    for (const auto& c : o->components()) {
        if (!c->classInfo().op(a.op)) continue;
        if (!engine_.world.invokeWithText(*o, a.op, a.arguments, c->classInfo().name)) {
            std::string given;
            for (const auto& t : a.arguments) given += (given.empty() ? "" : " ") + t;
            log.warning("script: invoke " + a.op + " on \"" + a.target + "\": arguments \"" + given + "\" do not fit");
        }
        return;
    }
    log.warning("script: \"" + a.target + "\" has no operation \"" + a.op + "\"");
}

// Gives the value as text, so the integer 5 and the string "5" look the same to an expectation.
std::string ScriptPlayer::storeValue(const std::string& key) const {
    Store& store = engine_.store;
    if (!store.hasKey(key)) return "(absent)";
    for (const auto& e : store.entries())
        if (e.key == key) {
            if (const auto* i = std::get_if<std::int32_t>(&e.value)) return std::to_string(*i);
            return std::get<std::string>(e.value);
        }
    return "(absent)";
}

} // namespace vigil
