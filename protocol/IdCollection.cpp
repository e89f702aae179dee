/*
 * Links items and collections through raw pointers: an item's constructor appends it and its
 * destructor takes it out, so freeing an item is enough to remove it from the list.
 */
#include "protocol/IdCollection.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection* collection) : FCollection(collection)
{
    if (FCollection)
        FCollection->FItems.push_back(this);
}

TCollectionItem::~TCollectionItem()
{
    if (FCollection) {
        auto& items = FCollection->FItems;
        auto it = std::find(items.begin(), items.end(), this);
        if (it != items.end())
            items.erase(it);
    }
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    const auto& items = FCollection->FItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::ItemAt(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[static_cast<std::size_t>(index)];
}

void TCollection::Delete(int index)
{
    if (TCollectionItem* item = ItemAt(index))
        delete item;   // leaves the list in its destructor
}

void TCollection::Clear()
{
    // The list is emptied and each item unlinked before it is freed, so an item's destructor
    // neither searches nor changes the vector this loop walks.
    std::vector<TCollectionItem*> items;
    items.swap(FItems);
    for (TCollectionItem* item : items) {
        item->FCollection = nullptr;
        delete item;
    }
}
