#pragma once

// Behaviours that exist only for the engine's own tests: a recorder that writes every hook it gets
// into one journal, and a holder with a field of each kind scene data can set.

#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vigil::test {

using Lines = std::vector<std::string>;

/// What every Recorder heard, in call order, as "objectName:hook".
inline Lines& journal() {
    static Lines lines;
    return lines;
}

class Recorder : public Behavior {
public:
    static void describe(ClassBuilder<Recorder>& c) {
        c.op("Press", &Recorder::Press).op("PressWith", &Recorder::PressWith).op("Say", &Recorder::Say);
        c.op("PressBoth", &Recorder::PressBoth);
    }

    void created() override { note("created"); }
    void switchedOn() override { note("switchedOn"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixedUpdate() override { note("fixedUpdate"); }
    void contactBegin(SceneObject& other) override { note("contactBegin " + other.name()); }
    void contactEnd(SceneObject& other) override { note("contactEnd " + other.name()); }

    void Press() { note("Press"); }
    void PressWith(std::int32_t n) { note("Press " + std::to_string(n)); }
    void Say(std::string s) { note("Say " + s); }
    void PressBoth(std::int32_t n, bool hard) { note("Press " + std::to_string(n) + (hard ? " hard" : " soft")); }

    Task everyFrame() {
        for (int i = 0;; ++i) {
            note("step " + std::to_string(i));
            co_await nextFrame();
        }
    }
    Task waitOnce(double seconds) {
        note("waiting");
        co_await wait(seconds);
        note("waited");
    }
    Task switchSelfOff() {
        note("before");
        object().setActive(false);
        note("after");
        co_await nextFrame();
        note("resumed");
    }
    Task destroySelf() {
        note("before");
        world().destroy(object());
        note("after");
        co_await nextFrame();
        note("resumed");
    }

    void note(const std::string& what) { journal().push_back(object().name() + ":" + what); }
};

class Holder : public Behavior {
public:
    static void describe(ClassBuilder<Holder>& c) {
        c.field("count", &Holder::count).field("speed", &Holder::speed).field("flag", &Holder::flag);
        c.field("label", &Holder::label).field("offset", &Holder::offset).field("tint", &Holder::tint);
        c.field("target", &Holder::target).field("targets", &Holder::targets).field("counts", &Holder::counts);
    }

    std::int32_t count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Vec3 offset;
    Color tint;
    Ref target;
    std::vector<Ref> targets;
    std::vector<std::int32_t> counts;
};

/// A test engine that also knows the test behaviours, with an empty journal.
struct Rig : TestEngine {
    Rig() {
        registry.add<Recorder>("Recorder");
        registry.add<Holder>("Holder");
        journal().clear();
    }

    /// Captured log lines of one level ("error", "warning", "info").
    Lines logged(std::string_view level) const {
        const std::string prefix = std::string(level) + ": ";
        Lines out;
        for (const auto& l : log.lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    /// Journal entries containing `part`.
    static Lines heard(std::string_view part) {
        Lines out;
        std::copy_if(journal().begin(), journal().end(), std::back_inserter(out),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
        return out;
    }
};

} // namespace vigil::test
