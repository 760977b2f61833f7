#pragma once

// How a fight looks when a blow lands: the drawing's side of a strike, of a floating number and
// of an enemy that walks in. Drawing only: nothing here moves an object, switches one, writes a
// text, a store key or a field the game reads, or draws a random number, so every run goes as it
// would without it, frame for frame.

namespace vigil {

class Behavior;
class DamageTextbar;
class SceneObject;

namespace hitFeel {

/// A hit-stop holds both fighters' drawn animation this long (four frames at 60 a second).
inline constexpr float kHitStopSeconds = 4.0f / 60;
/// A critical strike jolts the drawn view this long, this many pixels each way at most.
inline constexpr double kCriticalJoltSeconds = 0.15;
inline constexpr float kCriticalJoltPixels = 2;
/// A floating number's pop: its first moment at this scale, then its rest; a critical one
/// bigger and staying bigger.
inline constexpr int kPopPeak = 2, kPopRest = 1;
inline constexpr int kCriticalPopPeak = 3, kCriticalPopRest = 2;
/// An enemy placed on the screen is drawn coming in from this far past the view's right edge.
inline constexpr float kEntryMargin = 16;

/// A strike of the knight's landed on `struck`, an enemy's behaviour: the enemy flashes white
/// while it still stands, the knight's and the enemy's animations hold for a hit-stop, and a
/// critical strike jolts the view a little.
void strikeLanded(Behavior& struck, bool critical);

/// The number `number` was just shown: it pops about its middle, a critical one larger.
void numberShown(DamageTextbar& number, bool critical);

/// `enemy` was just placed where the screen already shows (a screen wider than the stage is laid
/// out for, or a short line of enemies): it is drawn sliding in from past the right edge.
void placedInView(Behavior& placer, SceneObject& enemy);

} // namespace hitFeel
} // namespace vigil
