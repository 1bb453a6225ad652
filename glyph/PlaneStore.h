// The planes of quads a text's glyph images may read from one another: text
// repeats its letters, and the glyphs of one letter drawn at one opacity
// build byte-equal planes. A glyph whose plane has proved stable looks here
// once for a byte-equal plane of another glyph and then reads that one, so
// that a frame streams one plane per letter instead of one per glyph. Every
// glyph still builds and keeps a plane of its own (an owner that leaves
// swaps its plane for an equal one of a sharer); only its draws' reads move.
//
// One store per animator: glyph images of different animators (which an
// engine may run on different threads) never meet in one. A fixed table,
// so that looking a plane up or listing one allocates nothing; a plane that
// finds its bucket full is simply not listed.
#pragma once

#include <cstdint>

class CDImage;

class PlaneStore {
public:
    PlaneStore() = default;
    PlaneStore(const PlaneStore&) = delete;
    PlaneStore& operator=(const PlaneStore&) = delete;

private:
    friend class CDImage;

    static constexpr uint32_t kBuckets = 64;
    static constexpr uint32_t kWays = 4;

    // A listed plane: its owner, whose plane stays unchanged while it is
    // listed, and the hash of its size, colour and bytes.
    struct Slot {
        CDImage* owner;
        uint32_t key;
    };

    Slot* Bucket(uint32_t key) { return slots + (key % kBuckets) * kWays; }

    // The first owner listed under key for which matches(owner) holds, or null.
    template <typename Matches> CDImage* Find(uint32_t key, Matches matches) {
        Slot* bucket = Bucket(key);
        for (uint32_t i = 0; i < kWays; ++i) {
            if (bucket[i].owner != nullptr && bucket[i].key == key && matches(*bucket[i].owner)) {
                return bucket[i].owner;
            }
        }
        return nullptr;
    }
    // False when key's bucket is full.
    bool Add(uint32_t key, CDImage* owner) {
        Slot* bucket = Bucket(key);
        for (uint32_t i = 0; i < kWays; ++i) {
            if (bucket[i].owner == nullptr) {
                bucket[i] = Slot{owner, key};
                return true;
            }
        }
        return false;
    }
    // Lists heir where owner was (null: nothing).
    void Replace(uint32_t key, const CDImage* owner, CDImage* heir) {
        Slot* bucket = Bucket(key);
        for (uint32_t i = 0; i < kWays; ++i) {
            if (bucket[i].owner == owner) {
                bucket[i].owner = heir;
            }
        }
    }
    void Remove(uint32_t key, const CDImage* owner) { Replace(key, owner, nullptr); }

    Slot slots[kBuckets * kWays] = {};
};
