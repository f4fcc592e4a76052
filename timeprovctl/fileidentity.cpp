/*
 * Tests identities from strongest to weakest; the first kind both sides have settles it, so
 * differing IDs never fall through to the index.
 */
#include "fileidentity.h"

namespace ctl {
namespace {

bool HasId(const TFileIdentity& f) {
    return f.hasId && f.id != decltype(f.id){};
}

} // namespace

bool SameFile(const TFileIdentity& a, const TFileIdentity& b, bool sameObject) {
    if (sameObject) return true;
    if (HasId(a) && HasId(b)) return a.volume == b.volume && a.id == b.id;
    if (a.hasIndex && b.hasIndex) return a.serial == b.serial && a.index == b.index;
    return a.console && b.console;
}

} // namespace ctl
