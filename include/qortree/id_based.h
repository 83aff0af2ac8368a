// CIdBased: the base of every object that can bear an id.
//
// It holds the id and nothing else. Id 0 means that no id is assigned. An id
// table (CIdPointers) sets the id when it registers the object; nothing clears
// it when the id is released.
#ifndef QORTREE_ID_BASED_H_
#define QORTREE_ID_BASED_H_

#include <cstdint>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

class QORTREE_EXPORT CIdBased {
 public:
  // No id (0).
  CIdBased() = default;
  // Copies the id.
  CIdBased(const CIdBased&) = default;
  CIdBased& operator=(const CIdBased&) = default;  // copies the id
  ~CIdBased() = default;

  // The id, or 0 when none is assigned.
  std::uint32_t Id() const { return id; }
  // Stores `newId` as it is. Registers nothing: the id tables call it when
  // they register the object.
  void SetId(std::uint32_t newId) { id = newId; }

 private:
  std::uint32_t id = 0;
};

QORTREE_NAMESPACE_END

#endif  // QORTREE_ID_BASED_H_
