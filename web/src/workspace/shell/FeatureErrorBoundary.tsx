// Contains a failure while rendering one feature, so the header and the other areas keep
// working; a retry or a new reset key (another area or workspace) renders it again.
import { Component } from "react";
import type { ErrorInfo, ReactNode } from "react";

export interface FeatureErrorBoundaryProps {
  resetKey: string;
  title: string;
  message: string;
  retryLabel: string;
  children: ReactNode;
}

interface BoundaryState {
  failed: boolean;
  resetKey: string;
}

export class FeatureErrorBoundary extends Component<FeatureErrorBoundaryProps, BoundaryState> {
  state: BoundaryState = { failed: false, resetKey: this.props.resetKey };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: FeatureErrorBoundaryProps, state: BoundaryState): Partial<BoundaryState> | null {
    return props.resetKey === state.resetKey ? null : { failed: false, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Tavelo feature failed", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="feature-error" role="alert">
        <h2 className="feature-error__title">{this.props.title}</h2>
        <p>{this.props.message}</p>
        <button type="button" className="secondary-button" onClick={() => this.setState({ failed: false })}>
          {this.props.retryLabel}
        </button>
      </div>
    );
  }
}
