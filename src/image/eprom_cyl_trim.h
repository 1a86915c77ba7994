#pragma once
// Activating individual cylinder trim in a loaded EZK image, which may be
// running in its ECU: the trim map zeroed, the trim code written in, and the
// jump to it put in place of the instruction the code takes over, each write
// going at once into the image and, with live update on, into the running
// PEM. All or nothing: when a write is not confirmed, every byte already
// changed is put back.

#include <QByteArray>

class EPROM;

enum class CylTrimState {
    Ready,             // the patch can go in
    NoEZKImage,        // no image, an empty one, or not an EZK image
    AlreadyActivated,  // the trim map's first byte is 0
    CodeMissing,       // no trim code of the right size
    AreaInUse,         // the image does not hold what the patch replaces
};

// What activating cylinder trim in image (null: none loaded) with these code
// bytes would find. Besides the marker of an activated image, the patch needs
// the trim map and code area erased (0xFF) and, where the jump goes, the very
// instruction the code repeats: anything else there is program code or data
// that the patch would destroy.
CylTrimState CylTrim_Check(const EPROM* image, const QByteArray& code);

// Writes the patch into a Ready image in the order a running ECU can take it:
// zeros at the trim map, then the code as one block, then the three bytes of
// the jump. The revision byte is left alone. True when every write went
// through; otherwise the image (and, as far as it still answers, the PEM) is
// put back as it was and the result is False.
bool CylTrim_Activate(EPROM& image, const QByteArray& code);
