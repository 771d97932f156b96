#pragma once

// Output sizes on Wayland. GNOME lays its outputs out in device pixels while its clients draw
// at the output's scale (its default, without the experimental fractional scaling): it then
// reports an output's logical size as its mode size, and Qt 6.4 takes that for the room a
// window has, which at 200 % is twice what the window gets. GNOME's display configuration
// says which layout it uses.

namespace tavelo::shell {

// Main thread, on Wayland: true when the compositor lays its outputs out in device pixels.
// False on other platforms and where no compositor says so. Waits a moment at most.
[[nodiscard]] bool outputs_laid_out_in_device_pixels();

}  // namespace tavelo::shell
