/*
 * Hands out one page load's pixel budget to workers strictly in turn order. nextTurn numbers turns
 * as requests arrive, take blocks until every earlier turn is over, and over advances the current
 * number past any turns that finished early.
 */
#include "page/pagepixels.h"

#include <QMutexLocker>

PagePixels::Turn::Turn(std::shared_ptr<PagePixels> pixels, quint64 number)
    : m_pixels(std::move(pixels))
    , m_number(number)
{
}

PagePixels::Turn::~Turn()
{
    pass();
}

bool PagePixels::Turn::take(qint64 pixels)
{
    if (m_over)
        return false;
    PagePixels &page = *m_pixels;
    bool taken = false;
    {
        QMutexLocker lock(&page.m_mutex);
        // Waits even for a turn whose pixels will not fit, so no later image takes pixels first.
        while (page.m_current != m_number)
            page.m_turnOver.wait(&page.m_mutex);
        if (page.m_served + pixels <= page.m_budget) {
            page.m_served += pixels;
            m_taken = pixels;
            taken = true;
        }
    }
    pass();
    return taken;
}

void PagePixels::Turn::pass()
{
    if (m_over)
        return;
    m_over = true;
    m_pixels->over(m_number);
}

void PagePixels::Turn::giveBack()
{
    QMutexLocker lock(&m_pixels->m_mutex);
    m_pixels->m_served -= m_taken;
    m_taken = 0;
}

PagePixels::PagePixels(qint64 budget)
    : m_budget(budget)
{
}

std::shared_ptr<PagePixels::Turn> PagePixels::nextTurn()
{
    QMutexLocker lock(&m_mutex);
    return std::make_shared<Turn>(shared_from_this(), m_nextNumber++);
}

void PagePixels::over(quint64 number)
{
    QMutexLocker lock(&m_mutex);
    if (number != m_current) {
        m_overAhead.insert(number);
        return;
    }
    ++m_current;
    // Turns that finished ahead are swept in order: with 1 and 2 over while 0 is open, ending 0
    // moves m_current to 3.
    while (!m_overAhead.empty() && *m_overAhead.begin() == m_current) {
        m_overAhead.erase(m_overAhead.begin());
        ++m_current;
    }
    m_turnOver.wakeAll();
}
