#pragma once
// Whether this display gives the program an OpenGL context: the 3-D map
// chart needs one, and the log chart draws its series through one when it
// can. The answer is probed once; tests can forbid OpenGL to try the
// drawing that stands in without it.

// True when OpenGL is allowed and a context could be made current on this
// display (never on the offscreen and minimal platforms).
bool Misc_OpenGLAvailable();
// Forbids OpenGL (false) or allows it again (true).
void Misc_AllowOpenGL(bool allow);
