// The namespace of the frame's detection and level state. Each library compiles the frame sources into a
// namespace of its own (QUILLON_FRAME_NS, default `frame` for Quillon.Waveprim), so that both libraries can live in
// one program with separate variant levels, active masks and test seams.
#pragma once

#ifndef QUILLON_FRAME_NS
#define QUILLON_FRAME_NS frame
#endif
