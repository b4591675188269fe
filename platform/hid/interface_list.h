#pragma once
// Turns one device interface (its identity and report descriptor) into the
// entries of an interface listing: one per top-level collection, each with
// its hardware ids, capabilities and a path that names the collection.
// Every backend lists its interfaces through this, so ids and paths are
// formed the same way whatever the transport.

#include "platform/hid/hardware_ids.h"
#include "platform/hid/hid.h"
#include "platform/hid/report_descriptor.h"

namespace px::hid {

std::vector<HidInterfaceInfo> interfacesOf(const DeviceIdentity& identity, const ParsedDescriptor& descriptor,
                                           const QString& basePath);

// The path of collection `index` (from 0) of `count`: the base path itself
// for an interface with one collection, else base + "#colNN" (from 01).
QString collectionPath(const QString& basePath, int index, int count);

// Fits a report as a node delivers it to the shape readers expect: a report
// of another collection of the same interface gives 0 (skip it); a report of
// a collection without report ids gets the id byte 0 in front. Returns the
// bytes written to `out` (cut to its size).
std::size_t shapeInputReport(const TopLevelCollection& collection, std::span<const std::uint8_t> raw,
                             std::span<std::uint8_t> out);

struct CollectionAddress {
    QString basePath;
    int index = 0;  // from 0
};
// Splits a path made by collectionPath(); a path without the suffix names
// collection 0.
CollectionAddress splitCollectionPath(const QString& path);

}  // namespace px::hid
