#pragma once
// Collections of items that belong to them, the way the message model keeps
// its address lists and parts: an item given a collection when it is made
// adds itself at the end and from then on belongs to it (make it with new);
// the collection frees its items when it is cleared or destroyed, and an item
// that is freed leaves its collection. An item made without a collection
// belongs to whoever made it.
#include <cstddef>
#include <string>
#include <vector>

class TCollection;

class TCollectionItem {
public:
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    virtual ~TCollectionItem();

    // The class name the conversion error of a failed copy names.
    virtual std::string ClassName() const { return "TCollectionItem"; }
    TCollection* Collection() const { return FCollection; }
    // Position in the collection, -1 for an item in none.
    int Index() const;

protected:
    explicit TCollectionItem(TCollection* collection);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

class TCollection {
public:
    TCollection() = default;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    virtual ~TCollection();

    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* ItemAt(int index) const;   // nullptr outside the list
    void Delete(int index);                      // frees the item
    void Clear();                                // frees every item

private:
    friend class TCollectionItem;
    std::vector<TCollectionItem*> FItems;
};

// A collection that knows the object it belongs to (the message).
template <class Owner>
class TOwnedCollection : public TCollection {
public:
    explicit TOwnedCollection(Owner* owner) : FOwner(owner) {}
    Owner* GetOwner() const { return FOwner; }

private:
    Owner* FOwner;
};
