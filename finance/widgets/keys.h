#pragma once
// The keyboard habits the whole program keeps, in one filter over the application: a space typed in a
// drop-down does not open its list, and the focus goes back to the widget that opened a modal window
// when that window closes (or to the widget of the same name that took its place, when a save redrew the
// screen under it).
namespace finance {

// Installs the filter once; later calls do nothing.
void install_key_habits();

}  // namespace finance
