// Operations on the shots of the shelf: the selection's batch and the collapse after a copy.
#include "Stores/CaptureStore.h"

namespace corvalume {

void CaptureStore::cancelCopyCollapse()
{
    m_copyCollapseTask.cancel();
    m_copyCollapseTask = {};
    refreshAutoCollapse(true);
}

void CaptureStore::rebuildSelectedBatch()
{
    m_batchPreparationTask.cancel();
    m_batchPreparationTask = {};
    ++m_batchPreparationRevision;
    // Only the shelf selection gives a batch something to hold; with nothing selected there is none.
    setPreparingBatch(false);
}

}  // namespace corvalume
