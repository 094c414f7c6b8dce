// The engine's growable array: room for 200 elements at first, half as much
// again whenever it is nearly full. Elements past count stay constructed.
#pragma once

#include <string>

template <class T>
class TolvexVector {
public:
    static constexpr int InitialCapacity = 200;

    TolvexVector() : capacity_(InitialCapacity), count_(0), items(new T[InitialCapacity]) {}
    virtual ~TolvexVector() { delete[] items; }

    // One owner per array: copying a vector would free it twice.
    TolvexVector(const TolvexVector&) = delete;
    TolvexVector& operator=(const TolvexVector&) = delete;

    // Grows first when count has reached capacity - 1, then copies e into slot count.
    void add(const T& e)
    {
        if (count_ >= capacity_ - 1)
            grow(capacity_ + capacity_ / 2);
        items[count_++] = e;
    }

    // Reallocates to n elements, keeping the first count in order.
    void grow(int n)
    {
        if (n <= capacity_)
            return;
        T* fresh = new T[n];
        for (int i = 0; i < count_; ++i)
            fresh[i] = items[i];
        delete[] items;
        items = fresh;
        capacity_ = n;
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }

    void clear() { count_ = 0; }
    void pop()
    {
        if (count_ > 0)
            --count_;
    }
    // Copies e into slot i; i must lie below capacity.
    void set(int i, const T& e)
    {
        if (i >= 0 && i < capacity_)
            items[i] = e;
    }
    // Sets the number in use; held to 0..capacity - 1.
    void setCount(int n)
    {
        count_ = n < 0 ? 0 : (n >= capacity_ ? capacity_ - 1 : n);
    }

protected:
    int capacity_;
    int count_;
    T* items;
};

// A pair of texts: a PGN tag name and value, or an EPD opcode and operand.
struct StringPair {
    std::string key;
    std::string value;

    StringPair() = default;
    StringPair(const char* k, const char* v) : key(k ? k : ""), value(v ? v : "") {}

    const char* getKey() const { return key.c_str(); }
    const char* getValue() const { return value.c_str(); }
};
