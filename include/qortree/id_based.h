// CIdBased: the base of every object that can bear an id.
//
// It holds the id and nothing else. Id 0 means that no id is assigned. An id
// table (CIdPointers) sets the id when it registers the object; nothing clears
// it when the id is released.
#ifndef QORTREE_ID_BASED_H_
#define QORTREE_ID_BASED_H_

#include <cstdint>

#include "qortree/export.h"

class QORTREE_EXPORT CIdBased {
 public:
  CIdBased() = default;
  CIdBased(const CIdBased&) = default;
  CIdBased& operator=(const CIdBased&) = default;  // copies the id
  ~CIdBased() = default;

  std::uint32_t Id() const { return id; }
  void SetId(std::uint32_t newId) { id = newId; }

 private:
  std::uint32_t id = 0;
};

#endif  // QORTREE_ID_BASED_H_
