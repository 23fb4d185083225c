// The driver library itself: the core's entry points (linked whole) with
// this driver's profile. Nothing of its own is exported.
