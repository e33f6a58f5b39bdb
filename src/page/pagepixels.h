#ifndef PAGEPIXELS_H
#define PAGEPIXELS_H

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <memory>
#include <set>

// The image pixels one page load may be served, taken by workers in the
// order the page asked for its files, whichever worker gets to its file
// first: each file that may be an image gets a turn when it is asked for,
// and takes its pixels, or lets its turn pass, once its content shows what
// it is.
class PagePixels : public std::enable_shared_from_this<PagePixels>
{
public:
    // A file's place in the order; a turn neither taken nor passed passes
    // when it goes.
    class Turn
    {
    public:
        Turn(std::shared_ptr<PagePixels> pixels, quint64 number);
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn();

        // Waits for every earlier turn, then takes pixels if the page still
        // has them; false when it has not.
        bool take(qint64 pixels);
        // Not an image: nothing to take.
        void pass();
        // Gives back what take took, for an image that could not be served.
        void giveBack();

    private:
        std::shared_ptr<PagePixels> m_pixels;
        quint64 m_number;
        qint64 m_taken = 0;
        bool m_over = false;
    };

    explicit PagePixels(qint64 budget);

    // On the thread that serves the page's requests, in their order.
    std::shared_ptr<Turn> nextTurn();

private:
    void over(quint64 number);

    const qint64 m_budget;
    QMutex m_mutex;
    QWaitCondition m_turnOver;
    qint64 m_served = 0;
    quint64 m_nextNumber = 0;
    quint64 m_current = 0; // every turn before it is over
    std::set<quint64> m_overAhead; // turns over while an earlier one is not
};

#endif // PAGEPIXELS_H
