// The size run: fills a tree of many components and times the filling, a
// round of lookups by id and by name, a copy, the deletion cascade and the
// destruction; prints the memory the tree takes, in all and per component,
// and the process's peak.
#ifndef QORTREE_EXAMPLES_SCALE_RUN_H_
#define QORTREE_EXAMPLES_SCALE_RUN_H_

// 0 when every component was found again both ways, 1 when not, 2 for a count
// out of range (1 to 16000000).
int RunAtScale(unsigned long count);

#endif  // QORTREE_EXAMPLES_SCALE_RUN_H_
